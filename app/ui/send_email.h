#pragma once

#include <wx/window.h>
#include <wx/weakref.h>

#include <memory>
#include <string_view>

#include "delivery/send_operation.h"
#include "delivery/send_outcome.h"
#include "delivery/ui/send_log_controller.h"

class wxWindow;

namespace quillpost {

// Send Email while a mail merge list is set: the window does not send a merge itself yet.
inline constexpr std::string_view kMergeSendNotInWindowText =
    "A mail merge list is set (More >> Mail merge...), so To, Cc and Bcc are not used.\n\n"
    "The window cannot send a mail merge yet: send it with \"quillpost-cli send --merge LIST\", "
    "or clear the list under More >> Mail merge... to send to To, Cc and Bcc.";

class ComposerDialog;
class SendLogWindow;

// Send Email (1011) and the send it starts: the field checks with their boxes
// and focus, the log window, the message written under its bar, the send
// operation, its reports and progress in the log and its summary in the log
// window's status and the composer's. The composer is disabled from the log
// window's opening until its button closes it. Lives as long as the composer;
// a send still running when it goes is stopped.
class SendEmailCommand {
public:
    explicit SendEmailCommand(ComposerDialog& composer);
    ~SendEmailCommand();
    SendEmailCommand(const SendEmailCommand&) = delete;
    SendEmailCommand& operator=(const SendEmailCommand&) = delete;

    void Run();

    // The open log window, or nullptr.
    SendLogWindow* LogWindow() const { return log_.Window(); }
    bool Sending() const { return operation_ && operation_->Started(); }

private:
    void OnFinished(const SendSummary& summary);
    void OnCancel();

    ComposerDialog& composer_;
    SendLogController log_;
    std::unique_ptr<SendOperation> operation_;
    wxWeakRef<wxWindow> focused_;  // gets the focus back when the log window closes
};

}  // namespace quillpost
