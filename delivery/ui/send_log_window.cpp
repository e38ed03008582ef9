#include "delivery/ui/send_log_window.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <string>

#include "delivery/send_log_text.h"

wxDEFINE_EVENT(quillpost::EVT_SENDMAIL_CANCEL, wxCommandEvent);

namespace quillpost {

namespace {

constexpr char kTemplate[] = "214";
const wxSize kTemplateSize{320, 170};  // dialog units
constexpr int kIdCloseButton = 1131;
constexpr int kIdCopyButton = 1130;
constexpr int kIdLog = 1014;
constexpr int kIdStatus = 1053;
constexpr int kIdProgress = 1110;

// At most this much text goes into the control at once, and lines arriving in
// a flood are shown at least this often: either keeps one turn of the loop short.
constexpr std::size_t kMostShownAtOnce = 64 * 1024;
constexpr auto kLongestWithoutShowing = std::chrono::milliseconds(40);

// A server may answer in another encoding than UTF-8: its bytes then show as Latin-1.
wxString LogString(const std::string& bytes) {
    wxString text = wxString::FromUTF8(bytes);
    if (text.empty() && !bytes.empty()) text = wxString::From8BitData(bytes.data(), bytes.size());
    return text;
}

SendLogWindow::NameControl controlNamer = nullptr;

}  // namespace

void SendLogWindow::SetControlNamer(NameControl namer) { controlNamer = namer; }

SendLogWindow* SendLogWindow::Create(wxWindow* owner) {
    auto* window = new SendLogWindow;
    if (!wxXmlResource::Get()->LoadDialog(window, owner, kTemplate)) {
        // A broken installation: still a window the owner can close, only without controls.
        window->wxDialog::Create(owner, wxID_ANY, "Information", wxDefaultPosition, wxDefaultSize, wxCAPTION);
    }
    window->SetClientSize(window->ConvertDialogToPixels(kTemplateSize));
    window->status_ = wxDynamicCast(window->FindWindow(kIdStatus), wxStaticText);
    window->progress_.Attach(wxDynamicCast(window->FindWindow(kIdProgress), wxGauge));
    window->log_ = wxDynamicCast(window->FindWindow(kIdLog), wxTextCtrl);
    if (wxTextCtrl* log = window->log_) {
        // Read-only to the user, not to AppendLog: keys and the context menu do
        // nothing, the mouse still selects and scrolls. Tab still leaves the log.
        const auto swallow = [](wxEvent&) {};
        log->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_TAB && !event.HasAnyModifiers()) event.Skip();
        });
        log->Bind(wxEVT_CHAR, swallow);
        log->Bind(wxEVT_KEY_UP, swallow);
        log->Bind(wxEVT_CONTEXT_MENU, swallow);
        log->Bind(wxEVT_RIGHT_DOWN, swallow);
        log->Bind(wxEVT_RIGHT_UP, swallow);
        log->Bind(wxEVT_MIDDLE_DOWN, swallow);
    }
    if (controlNamer) {
        if (wxWindow* log = window->log_) controlNamer(*log, "Session log");
        if (wxWindow* bar = window->FindWindow(kIdProgress)) controlNamer(*bar, "Progress");
    }
    // Escape does what the button does, so the window never goes without the owner knowing.
    window->SetEscapeId(kIdCloseButton);
    window->SetAffirmativeId(wxID_NONE);
    window->Bind(wxEVT_BUTTON, &SendLogWindow::OnButton, window);
    window->Bind(wxEVT_CLOSE_WINDOW, &SendLogWindow::OnClose, window);
    window->CentreOnParent();
    return window;
}

bool SendLogWindow::Show(bool show) {
    const bool changed = wxDialog::Show(show);
    if (show) PaintWindowsNow();
    return changed;
}

void SendLogWindow::SetStatusText(std::string_view text) {
    if (!status_) return;
    status_->SetLabel(wxString::FromUTF8(text.data(), text.size()));
}

wxString SendLogWindow::StatusText() const { return status_ ? status_->GetLabel() : wxString(); }

void SendLogWindow::AppendLog(std::string_view text) {
    if (length_ >= kSendLogLimit) return;
    wxString line = LogString(LogLineText(text));
    if (line.length() > kSendLogLimit - length_) line.Truncate(kSendLogLimit - length_);
    length_ += line.length();
    pending_.push_back(std::move(line));
    if (std::chrono::steady_clock::now() - lastShown_ >= kLongestWithoutShowing) {
        // A flood of lines can keep the loop from turning for a while: show what came.
        ShowPendingLines();
    } else if (!showScheduled_) {
        showScheduled_ = true;
        CallAfter(&SendLogWindow::ShowPendingLines);
    }
}

void SendLogWindow::ShowPendingLines() {
    showScheduled_ = false;
    lastShown_ = std::chrono::steady_clock::now();
    if (!log_) pending_.clear();
    if (pending_.empty()) return;
    wxString text;
    while (!pending_.empty() && text.length() < kMostShownAtOnce) {
        text += pending_.front();
        pending_.pop_front();
    }
    log_->AppendText(text);
    if (!pending_.empty()) {
        showScheduled_ = true;
        CallAfter(&SendLogWindow::ShowPendingLines);
    }
}

wxString SendLogWindow::LogText() {
    while (!pending_.empty()) ShowPendingLines();
    return log_ ? log_->GetValue() : wxString();
}

bool SendLogWindow::CopyLogToClipboard() {
    const wxString text = LogText();
    wxClipboardLocker lock;
    if (!lock) return false;
    return wxTheClipboard->SetData(new wxTextDataObject(text));
}

void SendLogWindow::SwitchToClose() {
    if (auto* button = wxDynamicCast(FindWindow(kIdCloseButton), wxButton)) button->SetLabel("Close");
}

void SendLogWindow::RequestClose() {
    closing_ = true;
    wxQueueEvent(this, new wxCloseEvent(wxEVT_CLOSE_WINDOW, GetId()));
}

void SendLogWindow::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
        case kIdCloseButton:
            if (wxWindow* owner = GetParent()) wxQueueEvent(owner, new wxCommandEvent(EVT_SENDMAIL_CANCEL));
            break;
        case kIdCopyButton: CopyLogToClipboard(); break;
        default: event.Skip();
    }
}

void SendLogWindow::OnClose(wxCloseEvent& event) {
    if (!closing_) {
        // Closed by the window manager: only the owner closes the window, as after the button.
        if (event.CanVeto()) event.Veto();
        if (wxWindow* owner = GetParent()) wxQueueEvent(owner, new wxCommandEvent(EVT_SENDMAIL_CANCEL));
        return;
    }
    if (IsModal()) EndModal(wxID_CANCEL);
    SetReturnCode(wxID_CANCEL);
    Destroy();
}

}  // namespace quillpost
