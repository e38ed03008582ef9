#include "widgets/ui/recipient_edit.h"

#include "widgets/ui/recipient_accessible.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace quillpost {

namespace {

constexpr int kCaretWidth = 1;
constexpr int kDragScrollMs = 50;
constexpr int kFrameWidth = 2;

// The desktop's caret blink setting, or the usual one where it has none.
int BlinkMetric(wxSystemMetric metric, const wxWindow* window, int fallback) {
    // A negative value means the platform does not know the metric. Zero is passed on, because the
    // callers read it as "no blinking" or "no timeout".
    const int value = wxSystemSettings::GetMetric(metric, window);
    return value < 0 ? fallback : value;
}

// What is drawn for a slice of the text: control characters become their
// visible pictures so that measuring and drawing agree character by character.
wxString Shown(std::string_view utf8) {
    wxString shown = wxString::FromUTF8Unchecked(utf8.data(), utf8.size());
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const wxUniChar c = *it;
        if (c == '\t') *it = ' ';
        else if (c < 0x20) *it = wxUniChar(0x2400 + c.GetValue());
        else if (c == 0x7F) *it = wxUniChar(0x2421);
    }
    return shown;
}

// Lets the model measure text with a device context. Each entry of ends is the width from the
// start of the slice through that character, not the character's own width. The context is only
// referenced, so it must outlive the measurer and already have the field's font selected.
class DcMeasurer : public TextMeasurer {
public:
    explicit DcMeasurer(const wxDC& dc) : dc_(dc) {}
    void Measure(std::string_view utf8, std::vector<int>& ends) const override {
        wxArrayInt widths;
        dc_.GetPartialTextExtents(Shown(utf8), widths);
        ends.assign(widths.begin(), widths.end());
    }

private:
    const wxDC& dc_;
};

std::string Utf8Of(const wxString& text) { return text.utf8_string(); }

wxString StringOf(std::string_view utf8) { return wxString::FromUTF8Unchecked(utf8.data(), utf8.size()); }

// Reads whichever selection is in use; the caller must have opened the clipboard and chosen
// between the ordinary and the primary one, as ClipboardText does.
std::optional<std::string> ClipboardTextInUse() {
#ifdef __WXGTK__
    // GTK offers text as UTF-8: taking the bytes as they come skips two
    // conversions through wide characters, a third of a 10 MB paste.
    wxCustomDataObject utf8{wxDataFormat(wxDF_UNICODETEXT)};
    if (wxTheClipboard->IsSupported(utf8.GetFormat()) && wxTheClipboard->GetData(utf8)) {
        std::string text(static_cast<const char*>(utf8.GetData()), utf8.GetSize());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
#endif
    // On GTK this is reached only when the raw bytes are not offered or cannot be fetched.
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return std::nullopt;
    return Utf8Of(data.GetText());
}

// The clipboard's text as UTF-8, or nothing when it holds none. With
// `primary`, the X selection that a middle click pastes.
std::optional<std::string> ClipboardText(bool primary = false) {
    wxClipboardLocker lock;
    if (!lock) return std::nullopt;
    wxTheClipboard->UsePrimarySelection(primary);
    auto text = ClipboardTextInUse();
    wxTheClipboard->UsePrimarySelection(false);
    return text;
}

}  // namespace

// The X primary selection while a field owns it: rendered from the field's
// selection only when another program asks, so selecting 10 MB copies nothing.
class PrimarySelection : public wxDataObjectSimple {
public:
    explicit PrimarySelection(RecipientEdit* edit) : wxDataObjectSimple(wxDataFormat(wxDF_UNICODETEXT)), edit_(edit) {}
    ~PrimarySelection() override {
        if (edit_) edit_->ownsPrimary_ = false;
    }
    size_t GetDataSize() const override { return edit_ ? edit_->GetSelectedText().size() : 0; }
    bool GetDataHere(void* buffer) const override {
        if (!edit_) return false;
        const std::string_view text = edit_->GetSelectedText();
        std::memcpy(buffer, text.data(), text.size());
        return true;
    }
    bool SetData(size_t, const void*) override { return false; }

private:
    // The clipboard can keep the object after the field is destroyed; the weak reference then
    // turns null and no data is offered.
    wxWeakRef<RecipientEdit> edit_;
};

// The class information made here is what wxDynamicCast in the validator needs to recognise the
// field.
wxIMPLEMENT_DYNAMIC_CLASS(RecipientEdit, wxControl);

wxBEGIN_EVENT_TABLE(RecipientEdit, wxControl) EVT_PAINT(RecipientEdit::OnPaint) EVT_KEY_DOWN(RecipientEdit::OnKeyDown)
    EVT_CHAR(RecipientEdit::OnChar) EVT_LEFT_DOWN(RecipientEdit::OnLeftDown)
        EVT_LEFT_DCLICK(RecipientEdit::OnLeftDoubleClick) EVT_LEFT_UP(RecipientEdit::OnLeftUp)
            EVT_MIDDLE_DOWN(RecipientEdit::OnMiddleDown) EVT_MOTION(RecipientEdit::OnMotion)
                EVT_MOUSE_CAPTURE_LOST(RecipientEdit::OnCaptureLost) EVT_CONTEXT_MENU(RecipientEdit::OnContextMenu)
                    EVT_SET_FOCUS(RecipientEdit::OnFocus) EVT_KILL_FOCUS(RecipientEdit::OnFocus)
                        EVT_SIZE(RecipientEdit::OnSize) wxEND_EVENT_TABLE()

                            RecipientEdit::RecipientEdit() {
    Init();
}

RecipientEdit::RecipientEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    Init();
    Create(parent, id, value, pos, size, style, validator, name);
}

void RecipientEdit::Init() {
    blinkTimer_.SetOwner(this);
    dragTimer_.SetOwner(this);
    Bind(wxEVT_TIMER, &RecipientEdit::OnBlinkTimer, this, blinkTimer_.GetId());
    Bind(wxEVT_TIMER, &RecipientEdit::OnDragTimer, this, dragTimer_.GetId());
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        if (IsEnabled() != drawnEnabled_) Refresh();
    });
}

bool RecipientEdit::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                           const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    // The frame is drawn here, as the theme draws an entry's; Tab is passed on by hand.
    style = (style & ~wxBORDER_MASK) | wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE;
    // Draw covers the whole client area, so the toolkit must not erase the background first, which
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style, validator, name)) return false;
    editable_ = !(style & wxTE_READONLY);
    SetCursor(wxCursor(wxCURSOR_IBEAM));
    // Set straight in the model, so creation sends no text event, and before the accessible object
    // is made, so that the object starts from this text.
    model_.SetText(Utf8Of(value));
    SetInitialSize(size);
    accessible_ = std::make_unique<RecipientAccessible>(*this);
    return true;
}

RecipientEdit::~RecipientEdit() {
    // A window must not be destroyed while it holds the mouse capture, as can happen when it goes
    // in the middle of a drag.
    if (HasCapture()) ReleaseMouse();
}

void RecipientEdit::SetAccessibleName(const std::string& name) {
    // There is no accessible object until Create has succeeded; a name given earlier is not kept.
    if (accessible_) accessible_->SetName(name);
}

wxVisualAttributes RecipientEdit::GetDefaultAttributes() const {
    // The entry's look, asked once per variant: on GTK each query builds a native entry,
    // and the font and colours are needed on every keystroke.
    static wxVisualAttributes cache[wxWINDOW_VARIANT_MAX];
    static bool known[wxWINDOW_VARIANT_MAX] = {};
    const wxWindowVariant variant = GetWindowVariant();
    if (!known[variant]) {
        cache[variant] = wxTextCtrl::GetClassDefaultAttributes(variant);
        known[variant] = true;
    }
    return cache[variant];
}

wxSize RecipientEdit::DoGetBestSize() const {
    // Room for about twenty average characters. A character height of 16 gives 16 + 2 * (2 + 4) =
    // 28 pixels: the frame and four pixels of air above and below.
    return wxSize(20 * GetCharWidth() + 2 * kTextInset, GetCharHeight() + 2 * (kFrameWidth + 4));
}

wxString RecipientEdit::GetValue() const { return StringOf(model_.Text()); }

void RecipientEdit::SetValue(const wxString& value) { SetText(Utf8Of(value)); }

void RecipientEdit::ChangeValue(const wxString& value) { ChangeText(Utf8Of(value)); }

// SetText and SetValue announce the change with a text event; ChangeText and ChangeValue make the
// same change silently.
void RecipientEdit::SetText(std::string_view utf8) {
    ChangeText(utf8);
    SendTextEvent();
}

void RecipientEdit::ChangeText(std::string_view utf8) {
    model_.SetText(utf8);
    Moved();
}

void RecipientEdit::AppendText(const wxString& text) {
    // An empty range at the end makes the replacement a plain insertion. Like WriteText and
    // Replace, this does not look at editable_, so a program can fill a field that is read-only
    // for the user.
    model_.Replace(model_.Size(), model_.Size(), Utf8Of(text));
    ChangedByProgram();
}

void RecipientEdit::WriteText(const wxString& text) {
    model_.Replace(model_.SelectionStart(), model_.SelectionEnd(), Utf8Of(text));
    ChangedByProgram();
}

void RecipientEdit::Replace(long from, long to, const wxString& value) {
    // A negative end means the end of the text.
    const std::size_t begin = model_.IndexToOffset(from < 0 ? 0 : static_cast<std::size_t>(from));
    // The wxWidgets interface counts characters while the model works in byte offsets, so
    // positions are converted on the way in and out. In "éa" the index 1 is the byte offset 2.
    const std::size_t end = to < 0 ? model_.Size() : model_.IndexToOffset(static_cast<std::size_t>(to));
    model_.Replace(begin, end, Utf8Of(value));
    ChangedByProgram();
}

long RecipientEdit::GetInsertionPoint() const { return static_cast<long>(model_.OffsetToIndex(model_.Caret())); }

void RecipientEdit::SetInsertionPoint(long pos) {
    model_.SetCaret(model_.IndexToOffset(pos < 0 ? 0 : static_cast<std::size_t>(pos)), false);
    Moved();
}

void RecipientEdit::SetSelection(long from, long to) {
    // Only the pair -1, -1 selects everything. A single negative position means the end of the
    // text, so SetSelection(2, -1) selects from index 2 to the end.
    if (from == -1 && to == -1) {
        SelectAll();
        return;
    }
    const auto offset = [&](long pos) {
        return pos < 0 ? model_.Size() : model_.IndexToOffset(static_cast<std::size_t>(pos));
    };
    model_.Select(offset(from), offset(to));
    Moved();
}

void RecipientEdit::GetSelection(long* from, long* to) const {
    const long start = static_cast<long>(model_.OffsetToIndex(model_.SelectionStart()));
    const long end = model_.HasSelection() ? static_cast<long>(model_.OffsetToIndex(model_.SelectionEnd())) : start;
    if (from) *from = start;
    if (to) *to = end;
}

wxString RecipientEdit::GetStringSelection() const { return StringOf(model_.SelectedText()); }

void RecipientEdit::SelectAll() {
    model_.SelectAll();
    Moved();
}

void RecipientEdit::SelectNone() {
    // Putting the caret where it already is, without extending, drops the selection and leaves the
    // caret in place.
    model_.SetCaret(model_.Caret(), false);
    Moved();
}

void RecipientEdit::SetMaxLength(unsigned long length) { model_.SetMaxLength(length); }

void RecipientEdit::SetLineBreakReplacement(const wxString& replacement) {
    model_.SetLineBreakReplacement(Utf8Of(replacement));
}

void RecipientEdit::SetEditable(bool editable) {
    editable_ = editable;
    Refresh();
}

bool RecipientEdit::CanPaste() const {
    if (!editable_) return false;
    wxClipboardLocker lock;
    // Only the formats are asked for, so a long clipboard text is not fetched just to enable a
    // menu item.
    return !!lock && (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT));
}

void RecipientEdit::Copy() {
    // Without a selection the clipboard keeps what it has.
    if (!model_.HasSelection()) return;
    wxClipboardLocker lock;
    if (!lock) return;
#ifdef __WXGTK__
    // As in ClipboardText: GTK takes UTF-8 as it is.
    auto* data = new wxCustomDataObject(wxDataFormat(wxDF_UNICODETEXT));
    data->SetData(model_.SelectedText().size(), model_.SelectedText().data());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(data);
#else
    wxTheClipboard->SetData(new wxTextDataObject(StringOf(model_.SelectedText())));
#endif
}

void RecipientEdit::Cut() {
    if (!CanCut()) return;
    Copy();
    Changed({model_.DeleteSelection(), false});
}

void RecipientEdit::Paste() {
    if (!editable_) return;
    if (const auto text = ClipboardText()) InsertFromUser(*text, EditKind::Paste);
}

void RecipientEdit::Undo() {
    if (CanUndo()) Changed({model_.Undo(), false});
}

void RecipientEdit::Redo() {
    if (CanRedo()) Changed({model_.Redo(), false});
}

void RecipientEdit::InsertFromUser(const std::string& text, EditKind kind) {
    if (!editable_) return;
    Changed(model_.ReplaceSelection(text, kind));
}

bool RecipientEdit::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    if (changed) Refresh();
    return changed;
}

// The caller owns the menu. The items are enabled from the state at this moment, so a new menu is
// made each time one is shown.
wxMenu* RecipientEdit::CreateContextMenu() const {
    auto* menu = new wxMenu;
    menu->Append(wxID_UNDO);
    menu->AppendSeparator();
    menu->Append(wxID_CUT);
    menu->Append(wxID_COPY);
    menu->Append(wxID_PASTE);
    menu->Append(wxID_DELETE);
    menu->AppendSeparator();
    menu->Append(wxID_SELECTALL);
    menu->Enable(wxID_UNDO, CanUndo());
    menu->Enable(wxID_CUT, CanCut());
    menu->Enable(wxID_COPY, CanCopy());
    menu->Enable(wxID_PASTE, CanPaste());
    menu->Enable(wxID_DELETE, CanCut());
    menu->Enable(wxID_SELECTALL, !model_.IsEmpty());
    return menu;
}

void RecipientEdit::RunCommand(int id) {
    switch (id) {
        case wxID_UNDO: Undo(); break;
        case wxID_REDO: Redo(); break;
        case wxID_CUT: Cut(); break;
        case wxID_COPY: Copy(); break;
        case wxID_PASTE: Paste(); break;
        case wxID_DELETE:
            if (editable_) Changed({model_.DeleteSelection(), false});
            break;
        case wxID_SELECTALL: SelectAll(); break;
        default: break;
    }
}

// Finishes an edit made by the user. The two flags are independent: a paste cut at the length
// limit can both change the text and send the length event. When neither is set, as when nothing
// was deleted, no event goes out. Deletions, undo and redo pass false for truncation, since only
// inserted text is reported as cut short.
void RecipientEdit::Changed(const LineEditModel::EditResult& result) {
    if (result.changed) {
        Moved();
        SendTextEvent();
    }
    if (result.truncated) {
        wxCommandEvent event(wxEVT_TEXT_MAXLEN, GetId());
        event.SetEventObject(this);
        ProcessWindowEvent(event);
    }
}

// Unlike Changed, this sends the text event without asking whether the text really differs.
void RecipientEdit::ChangedByProgram() {
    Moved();
    SendTextEvent();
}

void RecipientEdit::ClaimPrimarySelection() {
#ifdef __WXGTK__
    if (ownsPrimary_ || !model_.HasSelection()) return;
    wxClipboardLocker lock;
    if (!lock) return;
    wxTheClipboard->UsePrimarySelection(true);
    ownsPrimary_ = wxTheClipboard->SetData(new PrimarySelection(this));
    wxTheClipboard->UsePrimarySelection(false);
#endif
}

// Common last step after the model's text, caret or selection has changed. The model must already
// hold the new state, because the accessible object and the scrolling read it from there.
void RecipientEdit::Moved() {
    if (accessible_) accessible_->Update();
    ClaimPrimarySelection();
    ScrollToCaret();
    RestartBlink();
    Refresh();
}

void RecipientEdit::SendTextEvent() {
    // The text is not copied into the event: at 10 MB that alone would cost more than the edit.
    wxCommandEvent event(wxEVT_TEXT, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

// Gives a context for measuring outside a paint event. It gets the same font as Draw uses; with
// another font, hit tests and scrolling would disagree with what is on screen.
std::unique_ptr<wxDC> RecipientEdit::MeasuringDC() const {
    std::unique_ptr<wxDC> dc;
    if (IsShownOnScreen()) {
        dc = std::make_unique<wxClientDC>(const_cast<RecipientEdit*>(this));
    } else {
        // Not mapped yet: measure on a bitmap; the next paint corrects any difference.
        wxBitmap scratch(1, 1);
        auto memory = std::make_unique<wxMemoryDC>();
        memory->SelectObject(scratch);  // the DC keeps its own reference
        dc = std::move(memory);
    }
    dc->SetFont(GetFont());
    return dc;
}

wxRect RecipientEdit::TextArea() const {
    wxRect area(GetClientSize());
    area.Deflate(kTextInset, kFrameWidth);
    // A very small field would otherwise leave a zero or negative width for the layout.
    if (area.width < 1) area.width = 1;
    return area;
}

void RecipientEdit::ScrollToCaret() {
    const auto dc = MeasuringDC();
    model_.ScrollToCaret(DcMeasurer(*dc), TextArea().width, kCaretWidth);
}

std::size_t RecipientEdit::OffsetAtX(int x) const {
    const auto dc = MeasuringDC();
    const wxRect area = TextArea();
    // Mouse positions count from the field's edge and the layout from the text area's, hence the
    // subtraction.
    return model_.Layout(DcMeasurer(*dc), area.width).HitTest(x - area.x);
}

void RecipientEdit::RestartBlink() {
    caretShown_ = true;
    lastActivity_ = wxGetLocalTimeMillis();
    const int on = BlinkMetric(wxSYS_CARET_ON_MSEC, this, 600);
    if (HasFocus() && editable_ && on > 0) blinkTimer_.StartOnce(on);
    else blinkTimer_.Stop();
}

void RecipientEdit::OnBlinkTimer(wxTimerEvent&) {
    // Like the theme's entries: blink until the user has been idle for a while, then stay shown.
    const int timeout = BlinkMetric(wxSYS_CARET_TIMEOUT_MSEC, this, 10000);
    if (timeout > 0 && wxGetLocalTimeMillis() - lastActivity_ > timeout) {
        caretShown_ = true;
    } else {
        caretShown_ = !caretShown_;
        const int next = BlinkMetric(caretShown_ ? wxSYS_CARET_ON_MSEC : wxSYS_CARET_OFF_MSEC, this, 600);
        blinkTimer_.StartOnce(next > 0 ? next : 600);
    }
    Refresh();
}

void RecipientEdit::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc);
}

void RecipientEdit::Draw(wxDC& dc) {
    const wxSize size = GetClientSize();
    // A disabled parent greys the field too, as GTK does with its own entries.
    const bool enabled = IsEnabled();
    drawnEnabled_ = enabled;
    const bool focused = HasFocus();
    int flags = 0;
    if (!enabled) flags |= wxCONTROL_DISABLED;
    if (focused) flags |= wxCONTROL_FOCUSED;
    wxRendererNative::Get().DrawTextCtrl(this, dc, wxRect(size), flags);

    dc.SetFont(GetFont());
    const wxRect area = TextArea();
    const DcMeasurer measurer(dc);
    const VisibleRun run = model_.Layout(measurer, area.width);
    const wxString shown = Shown(std::string_view(model_.Text()).substr(run.Begin(), run.End() - run.Begin()));
    const int y = area.y + (area.height - dc.GetCharHeight()) / 2;

    wxDCClipper clip(dc, area);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(enabled ? GetForegroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(shown, area.x, y);

    if (model_.HasSelection() && model_.SelectionEnd() > run.Begin() && model_.SelectionStart() < run.End()) {
        // A selection that goes on out of view reaches the edge; one that ends in view stops there.
        const int left = model_.SelectionStart() < run.Begin() ? 0 : run.XOf(model_.SelectionStart());
        const int right = model_.SelectionEnd() > run.End() ? area.width : run.XOf(model_.SelectionEnd());
        const wxRect band(area.x + left, area.y, right - left, area.height);
        wxDCClipper bandClip(dc, band);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(band);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        dc.DrawText(shown, area.x, y);
    }

    if (focused && editable_ && caretShown_) {
        const int x = run.XOf(model_.Caret());
        if (x >= 0) {
            dc.SetPen(wxPen(GetForegroundColour(), kCaretWidth));
            const int top = y;
            const int bottom = std::min(area.GetBottom(), y + dc.GetCharHeight() - 1);
            dc.DrawLine(area.x + x, top, area.x + x, bottom);
        }
    }
}

void RecipientEdit::OnKeyDown(wxKeyEvent& event) {
    const int modifiers = event.GetModifiers();
    const bool shift = (modifiers & wxMOD_SHIFT) != 0;
    const bool control = (modifiers & wxMOD_CONTROL) != 0;
    const bool alt = (modifiers & wxMOD_ALT) != 0;
    const auto move = [&](CaretMove to) {
        model_.MoveCaret(to, shift);
        Moved();
    };
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT: move(control ? CaretMove::WordLeft : CaretMove::Left); return;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT: move(control ? CaretMove::WordRight : CaretMove::Right); return;
        case WXK_HOME:
        case WXK_NUMPAD_HOME: move(CaretMove::Home); return;
        case WXK_END:
        case WXK_NUMPAD_END: move(CaretMove::End); return;
        case WXK_BACK:
            if (editable_) Changed({model_.DeleteBackward(control), false});
            return;
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            if (shift && !control) Cut();
            else if (editable_) Changed({model_.DeleteForward(control), false});
            return;
        case WXK_INSERT:
        case WXK_NUMPAD_INSERT:
            // A plain Insert is left to the window's key table.
            if (shift && !control) {
                Paste();
                return;
            }
            if (control && !shift) {
                Copy();
                return;
            }
            break;
        case WXK_TAB:
            if (!control && !alt) {
                Navigate(shift ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
                return;
            }
            break;
        case WXK_F10:
            if (!shift || control || alt) break;
            [[fallthrough]];
        case WXK_MENU:
        case WXK_WINDOWS_MENU: {
            wxContextMenuEvent menuEvent(wxEVT_CONTEXT_MENU, GetId(), wxDefaultPosition);
            menuEvent.SetEventObject(this);
            OnContextMenu(menuEvent);
            return;
        }
        default:
            if (control && !alt) {
                switch (event.GetKeyCode()) {
                    case 'A': SelectAll(); return;
                    case 'C': Copy(); return;
                    case 'X': Cut(); return;
                    case 'V': Paste(); return;
                    case 'Z':
                        if (shift) Redo();
                        else Undo();
                        return;
                    case 'Y': Redo(); return;
                    default: break;
                }
            }
            break;
    }
    event.Skip();
}

void RecipientEdit::OnChar(wxKeyEvent& event) {
    const wxChar c = event.GetUnicodeKey();
    const int modifiers = event.GetModifiers();
    // Lets through keys without a character, control characters, and combinations with Control or
    // Alt, so that other handlers and accelerators can have them. A read-only field passes on
    // every character.
    if (c == WXK_NONE || c < 0x20 || c == 0x7F || (modifiers & (wxMOD_CONTROL | wxMOD_ALT)) || !editable_) {
        event.Skip();
        return;
    }
    InsertFromUser(Utf8Of(wxString(wxUniChar(c))), EditKind::Typing);
}

void RecipientEdit::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    const std::size_t offset = OffsetAtX(event.GetX());
    const wxLongLong now = wxGetLocalTimeMillis();
    int doubleClickMs = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, this);
    if (doubleClickMs <= 0) doubleClickMs = 400;
    const wxPoint delta = event.GetPosition() - lastDoubleClickAt_;
    if (now - lastDoubleClick_ < doubleClickMs && std::abs(delta.x) < 4 && std::abs(delta.y) < 4) {
        // The third click of a triple click.
        model_.SelectAll();
    } else {
        model_.SetCaret(offset, event.ShiftDown());
    }
    dragging_ = true;
    dragX_ = event.GetX();
    if (!HasCapture()) CaptureMouse();
    Moved();
}

void RecipientEdit::OnLeftDoubleClick(wxMouseEvent& event) {
    model_.SelectWordAt(OffsetAtX(event.GetX()));
    lastDoubleClick_ = wxGetLocalTimeMillis();
    lastDoubleClickAt_ = event.GetPosition();
    // A double click selects and does not drag.
    dragging_ = false;
    Moved();
}

void RecipientEdit::OnLeftUp(wxMouseEvent&) {
    dragging_ = false;
    dragTimer_.Stop();
    if (HasCapture()) ReleaseMouse();
}

void RecipientEdit::OnMiddleDown(wxMouseEvent& event) {
    // X desktops paste the current selection of any program at a middle click.
    SetFocus();
    if (!editable_) return;
    // Fetched before the caret moves: when this field itself owns the primary selection, the text
    // is its own selected text, and SetCaret would drop that selection first.
    const auto text = ClipboardText(true);
    if (!text) return;
    model_.SetCaret(OffsetAtX(event.GetX()), false);
    InsertFromUser(*text, EditKind::Paste);
}

void RecipientEdit::OnCaptureLost(wxMouseCaptureLostEvent&) {
    dragging_ = false;
    dragTimer_.Stop();
}

void RecipientEdit::OnMotion(wxMouseEvent& event) {
    if (!dragging_ || !event.LeftIsDown()) return;
    dragX_ = event.GetX();
    DragTo(dragX_);
    const wxRect area = TextArea();
    if (dragX_ < area.x || dragX_ >= area.GetRight()) {
        if (!dragTimer_.IsRunning()) dragTimer_.Start(kDragScrollMs);
    } else {
        dragTimer_.Stop();
    }
}

void RecipientEdit::OnDragTimer(wxTimerEvent&) {
    if (dragging_) DragTo(dragX_);
}

// Extends the selection to a position given in the field's coordinates. Past an edge the target
// lies three characters beyond the visible run, and scrolling to the caret brings it into view. At
// one timer tick every 50 ms that makes about 60 characters a second.
void RecipientEdit::DragTo(int x) {
    const wxRect area = TextArea();
    const auto dc = MeasuringDC();
    const DcMeasurer measurer(*dc);
    const VisibleRun run = model_.Layout(measurer, area.width);
    std::size_t target = run.HitTest(x - area.x);
    // Past an edge the view scrolls a few characters at a time.
    if (x < area.x) {
        target = run.Begin();
        for (int i = 0; i < 3; ++i) target = model_.PrevBoundary(target);
    } else if (x >= area.GetRight()) {
        target = run.HitTest(area.width);
        for (int i = 0; i < 3; ++i) target = model_.NextBoundary(target);
    }
    model_.SetCaret(target, true);
    model_.ScrollToCaret(measurer, area.width, kCaretWidth);
    RestartBlink();
    Refresh();
}

void RecipientEdit::OnContextMenu(wxContextMenuEvent& event) {
    SetFocus();
    wxPoint at = event.GetPosition();
    if (at == wxDefaultPosition) {
        // From the keyboard: under the caret.
        const auto dc = MeasuringDC();
        const wxRect area = TextArea();
        const int x = model_.Layout(DcMeasurer(*dc), area.width).XOf(model_.Caret());
        // A caret out of view may give a negative position; the menu then opens at the left edge
        // of the text.
        at = wxPoint(area.x + std::max(0, x), area.GetBottom());
    } else {
        at = ScreenToClient(at);
    }
    // The menu is modal and belongs to this method, which runs the chosen command after it has
    // closed. A menu dismissed without a choice gives wxID_NONE.
    std::unique_ptr<wxMenu> menu(CreateContextMenu());
    const int id = GetPopupMenuSelectionFromUser(*menu, at);
    if (id != wxID_NONE) RunCommand(id);
}

void RecipientEdit::OnFocus(wxFocusEvent& event) {
    // Serves both gaining and losing the focus: RestartBlink asks HasFocus and starts or stops the
    // timer accordingly.
    RestartBlink();
    Refresh();
    event.Skip();
}

void RecipientEdit::OnSize(wxSizeEvent& event) {
    // The visible width has changed, so the caret could now lie outside the view.
    ScrollToCaret();
    Refresh();
    event.Skip();
}

// The validator keeps a pointer to the caller's string, which must outlive it and its copies.
RecipientEditValidator::RecipientEditValidator(std::string* value) : utf8_(value) {}

RecipientEditValidator::RecipientEditValidator(wxString* value) : string_(value) {}

RecipientEditValidator::RecipientEditValidator(const RecipientEditValidator& other)
    : wxValidator(), utf8_(other.utf8_), string_(other.string_) {
    // wxWidgets stores a clone of a validator with the window, so copies must point at the same
    // string. Copy brings over the base class's part.
    Copy(other);
}

// Null when the validator is attached to another kind of window; both transfers then report
// failure.
RecipientEdit* RecipientEditValidator::Edit() const { return wxDynamicCast(GetWindow(), RecipientEdit); }

bool RecipientEditValidator::TransferToWindow() {
    RecipientEdit* edit = Edit();
    if (!edit) return false;
    // Loading the value sends a text event, so handlers bound by then run as the dialog is filled.
    if (utf8_) edit->SetText(*utf8_);
    if (string_) edit->SetValue(*string_);
    return true;
}

bool RecipientEditValidator::TransferFromWindow() {
    RecipientEdit* edit = Edit();
    if (!edit) return false;
    if (utf8_) *utf8_ = edit->GetText();
    if (string_) *string_ = edit->GetValue();
    return true;
}

RecipientEditXmlHandler::RecipientEditXmlHandler() {
    // Makes the style's name known, so that a resource file can ask for a read-only field.
    XRC_ADD_STYLE(wxTE_READONLY);
    AddWindowStyles();
}

wxObject* RecipientEditXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(edit, RecipientEdit)
    edit->Create(m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(), wxDefaultValidator,
                 GetName());
    if (HasParam("maxlength")) edit->SetMaxLength(static_cast<unsigned long>(GetLong("maxlength")));
    SetupWindow(edit);
    return edit;
}

bool RecipientEditXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "RecipientEdit"); }

void AddRecipientEditXmlHandler() {
    // The resource system owns the handler and keeps it, so repeated calls must not add another.
    // The call has to come before a resource that uses the class is loaded.
    static bool added = false;
    if (added) return;
    wxXmlResource::Get()->AddHandler(new RecipientEditXmlHandler);
    added = true;
}

}  // namespace quillpost
