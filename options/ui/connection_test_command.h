#pragma once

#include "delivery/send_operation.h"
#include "delivery/ui/send_log_controller.h"
#include "options/server_settings.h"

class wxDialog;

namespace quillpost {

class SendLogWindow;

// Test Connection of the Options window: the server settings as shown are
// tried on a worker thread (greeting, EHLO, TLS or STARTTLS, the login,
// QUIT), the exchange appears in the send log window, and the last line is
// the verdict. The Options window is disabled until the log window's button
// closes it. Lives as long as the Options window; a test still running when
// it goes is stopped, and nothing of it reaches the window afterwards.
class ConnectionTestCommand {
public:
    explicit ConnectionTestCommand(wxDialog& options);
    ~ConnectionTestCommand();
    ConnectionTestCommand(const ConnectionTestCommand&) = delete;
    ConnectionTestCommand& operator=(const ConnectionTestCommand&) = delete;

    // The account as shown, with the waits of the option set.
    void Run(const SmtpAccount& account, const SessionTiming& timing = SessionTiming{});

    // The open log window, or nullptr.
    SendLogWindow* LogWindow() const { return log_.Window(); }
    bool Testing() const { return test_.Started(); }

private:
    void OnFinished(const SendSummary& summary);
    void OnCancel();

    wxDialog& options_;
    SendLogController log_;
    ConnectionTestOperation test_;
};

}  // namespace quillpost
