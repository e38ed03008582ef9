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
    window->Bind(wxEVT_IDLE, &SendLogWindow::OnIdle, window);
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
    std::string line;
    AppendLogLineText(line, text);
    AppendShownLines(line);
}

void SendLogWindow::AppendShownLines(std::string_view lines) {
    if (length_ >= kSendLogLimit) return;
    const std::size_t room = kSendLogLimit - length_;
    std::size_t characters = Utf8Length(lines);
    if (characters > room) {
        lines = lines.substr(0, Utf8PrefixSize(lines, room));
        characters = room;
    }
    length_ += characters;
    pending_.append(lines);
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
    if (!log_ || pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
        return;
    }
    // At most kMostShownAtOnce bytes, ended at a line end when one is in reach.
    std::string_view text = std::string_view(pending_).substr(pendingStart_);
    if (text.size() > kMostShownAtOnce) {
        const std::size_t lineEnd = text.rfind('\n', kMostShownAtOnce - 1);
        std::size_t cut = kMostShownAtOnce;
        if (lineEnd != std::string_view::npos) {
            cut = lineEnd + 1;
        } else {
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        }
        text = text.substr(0, cut);
    }
    log_->AppendText(wxString::FromUTF8Unchecked(text.data(), text.size()));
    pendingStart_ += text.size();
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    } else {
        // Lines that keep coming would otherwise keep every shown one in memory too.
        if (pendingStart_ >= pending_.size() / 2) {
            pending_.erase(0, pendingStart_);
            pendingStart_ = 0;
        }
    }
}

void SendLogWindow::OnIdle(wxIdleEvent& event) {
    event.Skip();
    // The rest of a flood, a share per idle turn: a chain of calls after would
    // run within one turn and keep timers and painting out.
    if (showScheduled_ || pendingStart_ == pending_.size()) return;
    ShowPendingLines();
    if (pendingStart_ < pending_.size()) event.RequestMore();
}

wxString SendLogWindow::LogText() {
    while (pendingStart_ < pending_.size()) ShowPendingLines();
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
