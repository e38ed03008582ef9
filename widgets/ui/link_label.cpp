#include "widgets/ui/link_label.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "widgets/contrast.h"
#include "widgets/link_errors.h"
#include "widgets/ui/native_controls.h"

namespace quillpost {

wxIMPLEMENT_DYNAMIC_CLASS(LinkLabel, wxControl);

namespace {

// wxALIGN_LEFT is zero and so has no bit to test; left alignment is what the default branches of
// the switches handle.
constexpr long kHorizontalAlignment = wxALIGN_CENTRE_HORIZONTAL | wxALIGN_RIGHT;

}  // namespace

LinkLabel::LinkLabel(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                     long style) {
    Create(parent, id, label, pos, size, style);
}

bool LinkLabel::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name) {
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, wxDefaultValidator,
                           name)) {
        return false;
    }
    hoverTimer_.SetOwner(this, kHoverTimerId);
    wxControl::SetLabel(label);
    if (target_.empty()) target_ = label.utf8_string();
    if (label.empty()) wxControl::SetLabel(wxString::FromUTF8(target_));

    wxFont font = GetFont();
    if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    normalFont_ = font;
    normalFont_.SetUnderlined(false);
    underlinedFont_ = font;
    underlinedFont_.SetUnderlined(true);
    ResizeToText();
    SetCursor(wxCursor(wxCURSOR_HAND));
    UseUnderlinedFont(underlineMode_ == kUnderlineAlways);
    SetToolTip(wxString::FromUTF8(target_));

    Bind(wxEVT_PAINT, &LinkLabel::OnPaint, this);
    Bind(wxEVT_MOTION, &LinkLabel::OnMotion, this);
    Bind(wxEVT_ENTER_WINDOW, &LinkLabel::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &LinkLabel::OnLeftUp, this);
    Bind(wxEVT_TIMER, &LinkLabel::OnHoverTimer, this, kHoverTimerId);
#ifdef __WXGTK__
    // The text is drawn over the parent's background; nothing is erased. A Windows
    // control has a window of its own, which its erasing fills with the parent's background.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
#endif
    return true;
}

LinkLabel::~LinkLabel() { hoverTimer_.Stop(); }

void LinkLabel::SetTarget(const std::string& target) {
    target_ = target;
    // Before Create there is no window to resize, and the stored target is picked up there.
    if (!GetHandle()) return;
    ResizeToText();
    SetToolTip(wxString::FromUTF8(target_));
}

void LinkLabel::SetUnderlineMode(int mode) {
    if (mode != underlineMode_ && GetHandle()) {
        UseUnderlinedFont(mode == kUnderlineAlways);
        Refresh();
    }
    underlineMode_ = mode;
}

void LinkLabel::SetLinkColours(const wxColour& link, const wxColour& visited, const wxColour& hover) {
    themeColours_ = false;
    linkColour_ = link;
    visitedColour_ = visited;
    hoverColour_ = hover;
    Refresh();
}

void LinkLabel::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    ResizeToText();
    Refresh();
}

wxColour LinkLabel::TextColour() const {
    wxColour colour = over_ ? hoverColour_ : visited_ ? visitedColour_ : linkColour_;
    if (themeColours_ && !over_) {
        if (const auto theme = DesktopLinkColours()) colour = visited_ ? theme->visited : theme->link;
    }
    // Drawn on the parent's background: a fixed colour must not vanish on a dark
    // theme. The passing hover red needs less, so it stays pure red on light ones.
    const wxColour background = GetBackgroundColour();
    if (!colour.IsOk() || !background.IsOk()) return colour;
    const Rgb readable = ReadableOn(Rgb{colour.Red(), colour.Green(), colour.Blue()},
                                    Rgb{background.Red(), background.Green(), background.Blue()},
                                    over_ ? kHoverContrast : kReadableContrast);
    return wxColour(readable.red, readable.green, readable.blue);
}

void LinkLabel::UseUnderlinedFont(bool underlined) { underlined_ = underlined; }

wxSize LinkLabel::DoGetBestSize() const {
    wxCoord width = 0;
    wxCoord height = 0;
    // Measured in the underlined font whichever one is drawn, so hovering does not change the
    // size. The control's own font serves until Create has made the pair.
    const wxFont& font = underlinedFont_.IsOk() ? underlinedFont_ : GetFont();
    GetTextExtent(GetLabelText(), &width, &height, nullptr, nullptr, &font);
    return wxSize(width, height) + (GetSize() - GetClientSize());
}

// The edge that the alignment names stays where the template put it.
void LinkLabel::ResizeToText() {
    if (!autoSize_ || !GetHandle()) return;
    const wxRect old = GetRect();
    // With old.x 10, old.width 100 and a new width of 60, centring gives x = 10 + 40 / 2 = 30, and
    // right alignment gives 10 + 100 - 60 = 50, leaving the right edge at 110.
    const wxSize size = DoGetBestSize();
    int x = old.x;
    switch (GetWindowStyle() & kHorizontalAlignment) {
        case wxALIGN_CENTRE_HORIZONTAL: x = old.x + (old.width - size.x) / 2; break;
        case wxALIGN_RIGHT: x = old.x + old.width - size.x; break;
        default: break;
    }
    const int y = (GetWindowStyle() & wxALIGN_CENTRE_VERTICAL) ? old.y + (old.height - size.y) / 2 : old.y;
    SetSize(x, y, size.x, size.y);
}

void LinkLabel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(underlined_ ? underlinedFont_ : normalFont_);
    dc.SetTextForeground(TextColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxString text = GetLabelText();
    const wxSize client = GetClientSize();
    const wxSize extent = dc.GetTextExtent(text);
    int x = 0;
    switch (GetWindowStyle() & kHorizontalAlignment) {
        case wxALIGN_CENTRE_HORIZONTAL: x = (client.x - extent.x) / 2; break;
        case wxALIGN_RIGHT: x = client.x - extent.x; break;
        default: break;
    }
    const int y = (GetWindowStyle() & wxALIGN_CENTRE_VERTICAL) ? (client.y - extent.y) / 2 : 0;
    dc.DrawText(text, x, y);
}

void LinkLabel::OnMotion(wxMouseEvent& event) {
    event.Skip();
    // Enter and motion events both arrive here, so only the first one after over_ was cleared
    // starts the timer and repaints.
    if (over_) return;
    over_ = true;
    if (underlineMode_ == kUnderlineOnHover) UseUnderlinedFont(true);
    Refresh();
    hoverTimer_.Start(kHoverInterval);
}

// The pointer is watched rather than waited for: GTK misses leave events
// when the pointer moves fast or a window comes over the label.
void LinkLabel::OnHoverTimer(wxTimerEvent&) {
    // Asks for the pointer's screen position on each tick, and the timer keeps running until that
    // falls outside the client area.
    const wxPoint pointer = ScreenToClient(wxGetMousePosition());
    if (wxRect(GetClientSize()).Contains(pointer)) return;
    over_ = false;
    hoverTimer_.Stop();
    if (underlineMode_ != kUnderlineAlways) UseUnderlinedFont(false);
    Refresh();
}

void LinkLabel::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (wxRect(GetClientSize()).Contains(event.GetPosition())) Click();
}

void LinkLabel::Click() {
    // Clearing the hover state lets the visited or link colour show at once; the next motion event
    // turns it on again.
    over_ = false;
    const int result = OpenTarget(target_, ShowMode::Normal);
    // Follows the latest click, so a failure also clears the mark left by an earlier success.
    visited_ = ShellStarted(result);
    Refresh();
    if (visited_) return;
    wxBell();
    wxMessageBox(wxString::FromUTF8(HyperlinkErrorMessage(result)), "Quillpost", wxOK | wxICON_EXCLAMATION,
                 wxGetTopLevelParent(this));
}

int LinkLabel::OpenTarget(const std::string& address, ShowMode mode) {
    // The busy cursor lasts until this function returns, so it is gone before Click shows a
    // message box.
    wxBusyCursor wait;
    return shell_ ? shell_->OpenWithShell(address, mode) : kShellNoAssociation;
}

LinkLabelXmlHandler::LinkLabelXmlHandler() {
    XRC_ADD_STYLE(wxALIGN_LEFT);
    XRC_ADD_STYLE(wxALIGN_RIGHT);
    XRC_ADD_STYLE(wxALIGN_CENTRE_HORIZONTAL);
    XRC_ADD_STYLE(wxALIGN_CENTER_HORIZONTAL);
    XRC_ADD_STYLE(wxALIGN_CENTRE_VERTICAL);
    XRC_ADD_STYLE(wxALIGN_CENTER_VERTICAL);
    AddWindowStyles();
}

wxObject* LinkLabelXmlHandler::DoCreateResource() {
    // Uses an instance supplied by the caller or makes one with the default constructor, which is
    // why Create is a separate step. No shell is set here; the owner has to call SetShell
    // afterwards.
    XRC_MAKE_INSTANCE(label, LinkLabel)
    label->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(), GetStyle(), GetName());
    SetupWindow(label);
    return label;
}

bool LinkLabelXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "LinkLabel"); }

void AddLinkLabelXmlHandler() {
    static bool added = false;
    if (added) return;
    // The resource object takes ownership of the handler, and the flag keeps a second one from
    // being added.
    wxXmlResource::Get()->AddHandler(new LinkLabelXmlHandler);
    added = true;
}

}  // namespace quillpost
