#include "options/ui/connection_test_command.h"

#include <wx/dialog.h>

#include <memory>
#include <string>
#include <utility>

#include "delivery/ui/send_log_window.h"
#include "options/send_account.h"

namespace quillpost {
namespace {

constexpr std::string_view kTestingStatus = "Testing the connection...";
constexpr std::string_view kPassedStatus = "Testing the connection...OK";
constexpr std::string_view kFailedStatus = "Testing the connection...Failure";

}  // namespace

ConnectionTestCommand::ConnectionTestCommand(wxDialog& options)
    : options_(options),
      log_(options, {[this](const SendSummary& summary) { OnFinished(summary); }, [this] { OnCancel(); }}) {}

ConnectionTestCommand::~ConnectionTestCommand() {
    log_.Forget();
    // Once this returns, the test's thread posts nothing more to the window.
    test_.Cancel();
}

void ConnectionTestCommand::Run(const SmtpAccount& account, const SessionTiming& timing) {
    if (Testing() || LogWindow()) return;  // the Options window is disabled meanwhile; a queued click is late
    log_.Open(kTestingStatus);
    options_.Disable();

    std::shared_ptr<WindowSessionReceiver> receiver = log_.NewSession();
    // On the test's thread, inside its stop guard: the verdict ends the log.
    const auto onResult = [receiver](const ConnectionTestReport& result) {
        receiver->Text("");
        receiver->Text(result.VerdictText());
        SendSummary summary;
        summary.total = result.verdict ? 0 : 1;
        if (!result.verdict) summary.failure = result.verdict.error().text;
        receiver->Finished(summary);
    };
    if (!test_.Start(SendServerFor(account), timing, receiver, onResult))
        log_.ShowOutcome({"", "The test could not be started."}, kFailedStatus);
}

void ConnectionTestCommand::OnFinished(const SendSummary& summary) {
    log_.ShowOutcome({}, summary.AllDelivered() ? kPassedStatus : kFailedStatus);
    test_.Finish();
}

void ConnectionTestCommand::OnCancel() {
    options_.Enable();
    log_.Close();
    log_.Forget();
    test_.Cancel();
}

}  // namespace quillpost
