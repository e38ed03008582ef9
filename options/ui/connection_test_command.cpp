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

// Passes the session's lines on, holding its outcome back until the verdict,
// which the window shows as the last line, has gone first.
class VerdictReceiver final : public SessionReceiver {
public:
    explicit VerdictReceiver(std::shared_ptr<SessionReceiver> window) : window_(std::move(window)) {}

    void LogLine(std::string line) override { window_->LogLine(std::move(line)); }
    void Outcome(int) override {}
    void Finish(const ConnectionTestResult& result) {
        window_->LogLine("");
        window_->LogLine(result.verdict);
        window_->Outcome(result.accepted ? 1 : 0);
    }

private:
    std::shared_ptr<SessionReceiver> window_;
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
    if (notice.kind == SendNotice::Kind::Outcome) {
        if (log_) {
            log_->SetStatusText(notice.outcome == 1 ? kPassedStatus : kFailedStatus);
            log_->SwitchToClose();
        }
        reports_.Forget();
        test_.detach();
        return;
    }
    if (log_) log_->AppendLog(notice.line);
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
