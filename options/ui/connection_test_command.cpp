#include "options/ui/connection_test_command.h"

#include <wx/dialog.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "delivery/smtp_session.h"
#include "delivery/ui/send_log_window.h"
#include "options/send_account.h"

namespace quillpost {
namespace {

constexpr std::string_view kTestingStatus = "Testing the connection...";
constexpr std::string_view kPassedStatus = "Testing the connection...OK";
constexpr std::string_view kFailedStatus = "Testing the connection...Failure";

// Passes the session's lines on and ends with the verdict as the last line.
class VerdictReceiver final : public SessionReceiver {
public:
    explicit VerdictReceiver(std::shared_ptr<WindowSessionReceiver> window) : window_(std::move(window)) {}

    void LogLine(LogSide side, std::string text) override { window_->LogLine(side, std::move(text)); }
    void Finished(const SendSummary&) override {}
    void Finish(const ConnectionTestResult& result) {
        window_->Text("");
        window_->Text(result.verdict);
        SendSummary summary;
        summary.total = result.accepted ? 0 : 1;
        if (!result.accepted) summary.failure = result.verdict;
        window_->Finished(summary);
    }

private:
    std::shared_ptr<WindowSessionReceiver> window_;
};

}  // namespace

ConnectionTestCommand::ConnectionTestCommand(wxDialog& options)
    : options_(options), reports_(options, [this](const SendNotice& notice) { OnReport(notice); }) {
    options_.Bind(EVT_SENDMAIL_CANCEL, &ConnectionTestCommand::OnCancel, this);
}

ConnectionTestCommand::~ConnectionTestCommand() {
    StopTest();
    options_.Unbind(EVT_SENDMAIL_CANCEL, &ConnectionTestCommand::OnCancel, this);
}

void ConnectionTestCommand::Run(const SmtpAccount& account) {
    if (Testing() || log_) return;  // the Options window is disabled meanwhile; a queued click is late
    SendLogWindow* log = SendLogWindow::Create(&options_);
    log_ = log;
    log->Show();
    log->SetStatusText(kTestingStatus);
    options_.Disable();

    auto receiver = std::make_shared<VerdictReceiver>(reports_.NewSend());
    SendJob job = NewConnectionTestJob(account, receiver);
    test_ = std::jthread([job = std::move(job), receiver, security = account.Security()](std::stop_token stop) {
        ConnectionTestResult result = TestServerConnection(stop, job, security);
        // After a stop the window has forgotten this test: what comes late is dropped.
        if (!stop.stop_requested()) receiver->Finish(result);
    });
}

void ConnectionTestCommand::OnReport(const SendNotice& notice) {
    if (notice.kind == SendNotice::Kind::Finished) {
        if (log_) {
            log_->SetStatusText(notice.summary.AllDelivered() ? kPassedStatus : kFailedStatus);
            log_->SwitchToClose();
        }
        reports_.Forget();
        test_.detach();
        return;
    }
    if (!log_) return;
    if (notice.kind == SendNotice::Kind::LogLine) log_->AppendLog(FormatLogLine(notice.side, notice.line));
    if (notice.kind == SendNotice::Kind::Text) log_->AppendLog(notice.line);
}

void ConnectionTestCommand::OnCancel(wxCommandEvent&) {
    options_.Enable();
    if (log_) log_->RequestClose();
    log_ = nullptr;
    StopTest();
}

void ConnectionTestCommand::StopTest() {
    reports_.Forget();
    if (test_.joinable()) {
        // The window never waits: from request_stop's return on the test reports nothing more.
        test_.request_stop();
        test_.detach();
    }
}

}  // namespace quillpost
