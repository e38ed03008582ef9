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

class ComposerDialog;
class SendLogWindow;

// Send Email (1011) and the send it starts: the field checks with their boxes
// and focus, the log window, the message written under its bar (or, with a
// mail merge list set, the list's rows each with a message of its own), the
// send operation, its reports and progress in the log and its summary in the
// log window's status and the composer's. The composer is disabled from the log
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
    void RunBatch();
    void RunMerge();
    // The box for what keeps the prepared send from starting; false when nothing does.
    bool Refused(const quillpost::Result<SendOperation::Preparation, SendRefusal>& prepared);
    // The warning box with the text, and the keyboard focus in the field to fill.
    void ShowFieldProblem(const std::string& text, const FieldProblem& problem);
    // The log window opened over the disabled composer, with the status.
    SendLogWindow& OpenLog(std::string_view status);
    void StartSession(std::unique_ptr<SendOperation> operation);
    void OnFinished(const SendSummary& summary);
    void OnCancel();

    ComposerDialog& composer_;
    SendLogController log_;
    std::unique_ptr<SendOperation> operation_;
    wxWeakRef<wxWindow> focused_;  // gets the focus back when the log window closes
};

}  // namespace quillpost
