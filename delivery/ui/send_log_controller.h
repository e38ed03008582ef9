#pragma once

#include <wx/event.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/send_report.h"
#include "delivery/ui/send_events.h"

class wxWindow;

namespace quillpost {

class SendLogWindow;

// The log window of a session (a send or a connection test) seen from the
// window that started it: opens it over the owner, shows the session's log
// lines with their side's marker, its progress in the status line and the bar,
// and its outcome; the window's button (Cancel, later Close) goes to the
// owner's cancel handler. Reports of a session that was forgotten are dropped.
class SendLogController {
public:
    struct Handlers {
        std::function<void(const SendSummary&)> finished;  // the session's last report
        std::function<void()> cancel;                      // the log window's button, Escape or close box
    };
    SendLogController(wxWindow& owner, Handlers handlers);
    ~SendLogController();
    SendLogController(const SendLogController&) = delete;
    SendLogController& operator=(const SendLogController&) = delete;

    // Shows a new log window with the status and the bar at 0; one left open goes.
    SendLogWindow& Open(std::string_view status);
    // The open log window, or nullptr.
    SendLogWindow* Window() const { return log_; }

    // The receiver of a new session: from now on only its reports are shown.
    std::shared_ptr<WindowSessionReceiver> NewSession() { return reports_.NewSend(); }
    // Drops whatever the current session reported and will report.
    void Forget() { reports_.Forget(); }

    // The end: the texts in the log, the status, and the button reads "Close".
    void ShowOutcome(const std::vector<std::string>& logTexts, std::string_view status);
    // Closes the log window (a close request).
    void Close();

private:
    void OnReport(const SendNotice& notice);
    void OnCancel(wxCommandEvent& event);

    wxWindow& owner_;
    Handlers handlers_;
    SessionReports reports_;
    wxWeakRef<SendLogWindow> log_;
};

}  // namespace quillpost
