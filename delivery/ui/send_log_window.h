#pragma once

#include <wx/dialog.h>
#include <wx/event.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "mime/ui/gauge_progress_target.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quillpost {

// Posted to the log window's owner when its one button (Cancel, later Close)
// is pressed or Escape is typed: the owner stops the send and closes the window.
wxDECLARE_EVENT(EVT_SENDMAIL_CANCEL, wxCommandEvent);

// The window titled "Information" that shows a send: a status line, the
// writer's progress bar and the read-only log of the exchange with the
// server. Modeless, over its owner; it never closes itself on its button but
// tells the owner, which closes it. Created on the heap; once its window is
// destroyed the object is gone too.
class SendLogWindow : public wxDialog {
public:
    // Creates the window from its template (not yet shown), centred over the owner.
    static SendLogWindow* Create(wxWindow* owner);

    // How the windows name a control for assistive technology (the toolkit's
    // way of it lives above this folder); set once by the program, it names
    // the log and the progress bar of every window made afterwards.
    using NameControl = void (*)(wxWindow& control, const std::string& name);
    static void SetControlNamer(NameControl namer);

    // Shows the window drawn at once, though the caller keeps the loop busy.
    bool Show(bool show = true) override;

    // Drawn when the loop next turns; a caller that keeps it busy paints first
    // (PaintWindowsNow), which is cheap only while the log is short.
    void SetStatusText(std::string_view text);
    wxString StatusText() const;
    // The bar, as the writers take it.
    ProgressTarget& Progress() { return progress_; }

    // Adds the text as one line at the end of the log (see AppendLogLineText),
    // up to kSendLogLimit characters in all. Lines are put into the control
    // once per turn of the event loop, so a flood of them keeps the window
    // responsive.
    void AppendLog(std::string_view text);
    // Adds lines as the log shows them (AppendLogLineText made them), as AppendLog.
    void AppendShownLines(std::string_view lines);
    // The whole log as plain text, lines ended by "\n".
    wxString LogText();
    // Puts the whole log on the clipboard; false when the clipboard cannot be opened.
    bool CopyLogToClipboard();

    // The button reads "Close" once the send is over.
    void SwitchToClose();
    // Posts a close request: handled after the work in progress, it destroys the window.
    void RequestClose();

private:
    SendLogWindow() = default;
    void ShowPendingLines();
    void OnIdle(wxIdleEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxStaticText* status_ = nullptr;
    wxTextCtrl* log_ = nullptr;
    GaugeProgressTarget progress_;
    std::string pending_;  // lines not yet in the control, UTF-8, from pendingStart_
    std::size_t pendingStart_ = 0;
    std::size_t length_ = 0;  // characters in the control and pending
    bool showScheduled_ = false;
    bool closing_ = false;
    std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace quillpost
