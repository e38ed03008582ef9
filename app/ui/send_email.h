#pragma once

#include <wx/event.h>
#include <wx/weakref.h>

#include <memory>
#include <thread>

#include "delivery/send_outcome.h"
#include "delivery/ui/send_events.h"

class wxWindow;

namespace quillpost {

class ComposerDialog;
class SendLogWindow;
class TemporaryMessageFile;

// Send Email (1011) and the send it starts: the field checks with their boxes
// and focus, the log window, the message written under its bar, the session on
// its own thread, its reports in the log and the cancel. The composer is
// disabled from the log window's opening until its button closes it. Lives as
// long as the composer; a send still running when it goes is stopped.
class SendEmailCommand {
public:
    explicit SendEmailCommand(ComposerDialog& composer);
    ~SendEmailCommand();
    SendEmailCommand(const SendEmailCommand&) = delete;
    SendEmailCommand& operator=(const SendEmailCommand&) = delete;

    void Run();

    // The open log window, or nullptr.
    SendLogWindow* LogWindow() const { return log_; }
    bool Sending() const { return session_.joinable(); }

private:
    void OnReport(const SendNotice& notice);
    void OnOutcome(const OutcomeReport& report);
    void OnCancel(wxCommandEvent& event);
    void CloseLogWindow();
    void StopSession();

    ComposerDialog& composer_;
    wxWeakRef<SendLogWindow> log_;
    std::jthread session_;
    std::shared_ptr<TemporaryMessageFile> message_;
    SessionReports reports_;
    wxWeakRef<wxWindow> focused_;  // gets the focus back when the log window closes
};

}  // namespace quillpost
