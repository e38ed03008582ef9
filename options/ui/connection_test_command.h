#pragma once

#include <wx/event.h>
#include <wx/weakref.h>

#include <thread>

#include "delivery/ui/send_events.h"
#include "options/server_settings.h"

class wxDialog;
class wxWindow;

namespace quillpost {

class SendLogWindow;

// Test Connection of the Options window: the server settings as shown are
// tried on a worker thread (greeting, EHLO, TLS or STARTTLS, the login,
// QUIT), the exchange appears in the send log window, and the last line is
// the verdict. The Options window is disabled until the log window's button
// closes it. Lives as long as the Options window; a test still running when
// it goes is stopped.
class ConnectionTestCommand {
public:
    explicit ConnectionTestCommand(wxDialog& options);
    ~ConnectionTestCommand();
    ConnectionTestCommand(const ConnectionTestCommand&) = delete;
    ConnectionTestCommand& operator=(const ConnectionTestCommand&) = delete;

    void Run(const SmtpAccount& account);

    // The open log window, or nullptr.
    SendLogWindow* LogWindow() const { return log_; }
    bool Testing() const { return test_.joinable(); }

private:
    void OnReport(const SendNotice& notice);
    void OnCancel(wxCommandEvent& event);
    void StopTest();

    wxDialog& options_;
    SessionReports reports_;
    wxWeakRef<SendLogWindow> log_;
    std::jthread test_;
};

}  // namespace quillpost
