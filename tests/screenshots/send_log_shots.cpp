// The send log window while a message is written, while it is sent and after
// the outcome.
#include "tests/screenshots/screenshot.h"

#include <wx/weakref.h>

#include <string>

#include "delivery/send_outcome.h"
#include "delivery/ui/send_log_window.h"
#include "platform/program_settings.h"

namespace quillpost::shots {
namespace {

// The start of a send through a submission server, as the session logs it.
const char* const kExchange[] = {
    "<<< Initiating...",
    "<<< Connecting to mail.example.com:465...",
    "<<< OK",
    ">>> 220 mail.example.com ESMTP Postfix",
    "<<< EHLO host\r\n",
    ">>> 250-mail.example.com",
    ">>> 250-SIZE 10240000",
    ">>> 250 AUTH PLAIN LOGIN",
    "<<< AUTH LOGIN\r\n",
    ">>> 334 VXNlcm5hbWU6",
    "<<< YW5uQGV4YW1wbGUuY29t\r\n",
    ">>> 334 UGFzc3dvcmQ6",
    "<<< ********\r\n",
    ">>> 235 2.7.0 Authentication successful",
    "<<< MAIL FROM: <ann@example.org>\r\n",
    ">>> 250 2.1.0 Ok",
    "<<< RCPT TO: <bob@example.org>\r\n",
    ">>> 250 2.1.5 Ok",
    "<<< RCPT TO: <cy@example.net>\r\n",
    ">>> 250 2.1.5 Ok",
    "<<< DATA\r\n",
    ">>> 354 End data with <CR><LF>.<CR><LF>",
    "<<< Sending message body...",
};

// Kept apart from kExchange so that the second picture can stop while the message body is being
// sent.
const char* const kEnd[] = {
    "<<< Done", "<<< .\r\n", ">>> 250 2.0.0 Ok: queued as 4QxY2b0cZz", "<<< QUIT\r\n", ">>> 221 2.0.0 Bye",
};

// Made on the heap, as wxWidgets expects of a frame; the shot that asked for it ends it with
// Destroy.
wxFrame* Owner() {
    auto* owner = new wxFrame(nullptr, wxID_ANY, "Quillpost", wxDefaultPosition, wxSize(640, 480));
    ShowForShot(owner);
    return owner;
}

}  // namespace

QUILLPOST_SCREENSHOT(send_log) {
    wxFrame* owner = Owner();
    wxWeakRef<SendLogWindow> log = SendLogWindow::Create(owner);
    log->SetStatusText(kCreatingEmailStatus);
    log->Progress().SetRange(10);
    log->Progress().SetStep(1);
    log->Progress().SetPosition(0);
    for (int step = 0; step < 6; ++step) log->Progress().StepIt();
    ShowForShot(log);
    camera.Take("send-log-creating", log);

    log->Progress().SetPosition(10);
    log->SetStatusText(kSendingEmailStatus);
    for (const char* line : kExchange) log->AppendLog(line);
    ShowForShot(log);
    camera.Take("send-log-sending", log);

    for (const char* line : kEnd) log->AppendLog(line);
    SendSummary delivered;
    delivered.total = delivered.delivered = 2;
    delivered.messages = 1;
    const OutcomeReport done = DescribeOutcome(delivered, ProgramSettings::Installed().Value("support_address"));
    for (const std::string& text : done.logTexts) log->AppendLog(text);
    log->SetStatusText(done.status);
    log->SwitchToClose();
    ShowForShot(log);
    camera.Take("send-log-done", log);

    log->RequestClose();
    owner->Destroy();
}

QUILLPOST_SCREENSHOT(send_log_failure) {
    wxFrame* owner = Owner();
    wxWeakRef<SendLogWindow> log = SendLogWindow::Create(owner);
    log->Progress().SetPosition(100);
    for (const char* line : {"<<< Initiating...", "<<< Connecting to mail.example.com:465...", "<<< Failure"}) {
        log->AppendLog(line);
    }
    SendSummary failed;
    failed.total = failed.notAttempted = 2;
    failed.failure = "Could not connect to mail.example.com:465: connection refused.";
    const OutcomeReport report = DescribeOutcome(failed, ProgramSettings::Installed().Value("support_address"));
    for (const std::string& text : report.logTexts) log->AppendLog(text);
    log->SetStatusText(report.status);
    log->SwitchToClose();
    ShowForShot(log);
    camera.Take("send-log-failure", log);
    log->RequestClose();
    owner->Destroy();
}

// A mail merge: every row its own transaction on one connection, the
// recipients done in the status, and the summary with the suppressed rows.
QUILLPOST_SCREENSHOT(send_log_merge) {
    const auto exchange = [](SendLogWindow& log) {
        log.AppendLog("list.csv, line 4: \"ann@example\" is not a valid address; not sent.");
        for (const char* line : kExchange) {
            if (std::string(line).find("cy@") != std::string::npos) break;
            log.AppendLog(line);
        }
        for (const char* line : {"<<< Done", "<<< .\r\n", ">>> 250 2.0.0 Ok: queued as 4QxY2b0cZz", "<<< RSET\r\n",
                                 ">>> 250 2.0.0 Ok", "<<< MAIL FROM: <ann@example.org>\r\n", ">>> 250 2.1.0 Ok",
                                 "<<< RCPT TO: <cy@example.net>\r\n", ">>> 250 2.1.5 Ok", "<<< DATA\r\n",
                                 ">>> 354 End data with <CR><LF>.<CR><LF>", "<<< Sending message body..."})
            log.AppendLog(line);
    };
    wxFrame* owner = Owner();
    wxWeakRef<SendLogWindow> log = SendLogWindow::Create(owner);
    exchange(*log);
    SendProgress progress;
    progress.personal = true;
    progress.phase = SendProgress::Phase::Connecting;
    progress.total = 2;
    progress.done = progress.delivered = 1;
    log->SetStatusText(std::string(kSendingEmailStatus) + " " + ProgressText(progress));
    log->Progress().SetRange(2);
    log->Progress().SetPosition(static_cast<int>(ProgressPosition(progress)));
    ShowForShot(log);
    camera.Take("send-log-merge-sending", log);
    log->RequestClose();

    // The end in a window of its own: a bar moved after its first showing is
    // not always drawn again before the shot.
    log = SendLogWindow::Create(owner);
    exchange(*log);
    for (const char* line : kEnd) log->AppendLog(line);
    SendSummary delivered;
    delivered.total = delivered.delivered = delivered.messages = 2;
    delivered.skippedSuppressed = 1;
    const OutcomeReport done = DescribeOutcome(delivered, ProgramSettings::Installed().Value("support_address"));
    for (const std::string& text : done.logTexts) log->AppendLog(text);
    log->Progress().SetRange(2);
    log->Progress().SetPosition(2);
    log->SetStatusText(done.status);
    log->SwitchToClose();
    ShowForShot(log);
    camera.Take("send-log-merge-done", log);
    log->RequestClose();
    owner->Destroy();
}

}  // namespace quillpost::shots
