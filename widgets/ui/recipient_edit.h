#pragma once

// A single-line edit field for texts of many megabytes (the To, Cc and Bcc
// fields). The native entry holds at most 65,535 characters and slows down
// long before that; this one keeps the text as UTF-8 and measures and draws
// only what is in view. Its interface follows wxTextCtrl's single-line subset:
// positions, lengths and the maximum length count characters (Unicode code
// points), and no edit ever splits one. Text that is set or pasted is made
// valid UTF-8 (ill-formed bytes become U+FFFD) and its line breaks become
// spaces (SetLineBreakReplacement).
//
// Events: wxEVT_TEXT with the control's id after every change by the user or
// the program except ChangeValue/ChangeText (like wxTextCtrl); the event
// carries no string, call GetValue() or GetText(). wxEVT_TEXT_MAXLEN when the
// maximum length cut or refused what the user typed or pasted.
//
// In a dialog built from XRC (the composer's To, Cc and Bcc fields):
//   AddRecipientEditXmlHandler();                  // once, before loading
//   <object class="RecipientEdit" name="1005">
//     <pos>48,80d</pos><size>324,14d</size><maxlength>10485760</maxlength>
//   </object>
//   XRCCTRL(*this, "1005", RecipientEdit)->SetValidator(RecipientEditValidator(&mail_to_));
// The validator exchanges a std::string (UTF-8) or a wxString through
// TransferDataToWindow / TransferDataFromWindow; tools that edit the fields
// use GetText / SetText (UTF-8, no conversion) or AppendText. Also accepted in
// XRC: <value>, <style>wxTE_READONLY</style> and the usual window parameters.

#include <wx/control.h>
#include <wx/timer.h>
#include <wx/validate.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <string_view>

#include "widgets/line_edit_model.h"

class wxMenu;

namespace quillpost {
class RecipientAccessible;
}

namespace quillpost {

class RecipientEdit : public wxControl {
public:
    // Pixels between the control's left edge and its text, as in the theme's entries.
    static constexpr int kTextInset = 9;

    RecipientEdit();
    RecipientEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = "recipientEdit");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = "recipientEdit");
    ~RecipientEdit() override;

    // The text. SetValue/SetText send wxEVT_TEXT, ChangeValue/ChangeText do not;
    // all of them put the caret at the start and forget the undo history.
    wxString GetValue() const;
    void SetValue(const wxString& value);
    void ChangeValue(const wxString& value);
    const std::string& GetText() const { return model_.Text(); }
    void SetText(std::string_view utf8);
    void ChangeText(std::string_view utf8);
    bool IsEmpty() const { return model_.IsEmpty(); }
    void Clear() { SetValue(wxString()); }

    // Edits by the program (undoable, not limited by the maximum length).
    void AppendText(const wxString& text);
    void WriteText(const wxString& text);
    void Replace(long from, long to, const wxString& value);
    void Remove(long from, long to) { Replace(from, to, wxString()); }

    long GetLastPosition() const { return static_cast<long>(model_.Length()); }
    long GetInsertionPoint() const;
    void SetInsertionPoint(long pos);
    void SetInsertionPointEnd() { SetInsertionPoint(GetLastPosition()); }
    // SetSelection(-1, -1) selects everything, as in wxTextCtrl.
    void SetSelection(long from, long to);
    void GetSelection(long* from, long* to) const;
    wxString GetStringSelection() const;
    std::string_view GetSelectedText() const { return model_.SelectedText(); }
    void SelectAll();
    void SelectNone();

    // Characters the user may type or paste; 0 for no limit.
    void SetMaxLength(unsigned long length);
    unsigned long GetMaxLength() const { return static_cast<unsigned long>(model_.MaxLength()); }
    // Line breaks in set or pasted text become this (a space by default; ", " keeps a
    // pasted column of addresses apart for a recipient parser that splits at commas).
    void SetLineBreakReplacement(const wxString& replacement);

    bool IsEditable() const { return editable_; }
    void SetEditable(bool editable);

    bool CanCopy() const { return model_.HasSelection(); }
    bool CanCut() const { return editable_ && model_.HasSelection(); }
    bool CanPaste() const;
    bool CanUndo() const { return editable_ && model_.CanUndo(); }
    bool CanRedo() const { return editable_ && model_.CanRedo(); }
    void Copy();
    void Cut();
    void Paste();
    void Undo();
    void Redo();

    // The context menu with its items enabled for the current state (the caller owns it).
    wxMenu* CreateContextMenu() const;
    // Draws the field as its paint handler does, into any DC of the field's size.
    void Draw(wxDC& dc);

    bool Enable(bool enable = true) override;
    // The name assistive technology reads for the field (its label's text).
    void SetAccessibleName(const std::string& name);
    bool AcceptsFocusFromKeyboard() const override { return IsEnabled(); }
    wxVisualAttributes GetDefaultAttributes() const override;

protected:
    wxSize DoGetBestSize() const override;

private:
    friend class PrimarySelection;

    void Init();
    // Offers the selection to other programs as the X primary selection.
    void ClaimPrimarySelection();
    // After the text changed: follow the caret, repaint, tell the listeners.
    void Changed(const LineEditModel::EditResult& result);
    void ChangedByProgram();
    // After the caret or the selection moved.
    void Moved();
    void SendTextEvent();
    void ScrollToCaret();
    void RestartBlink();
    std::unique_ptr<wxDC> MeasuringDC() const;
    wxRect TextArea() const;
    std::size_t OffsetAtX(int x) const;
    void RunCommand(int id);
    void InsertFromUser(const std::string& text, EditKind kind);

    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnBlinkTimer(wxTimerEvent& event);
    void OnDragTimer(wxTimerEvent& event);
    void DragTo(int x);

    LineEditModel model_;
    std::unique_ptr<RecipientAccessible> accessible_;
    bool editable_ = true;
    bool caretShown_ = true;
    // Whether the field was last drawn enabled: a window that enables its
    // children again does not tell them everywhere (Windows leaves them alone).
    bool drawnEnabled_ = true;
    bool dragging_ = false;
    bool ownsPrimary_ = false;
    int dragX_ = 0;
    wxLongLong lastActivity_;
    wxLongLong lastDoubleClick_;
    wxPoint lastDoubleClickAt_;
    wxTimer blinkTimer_;
    wxTimer dragTimer_;

    wxDECLARE_DYNAMIC_CLASS(RecipientEdit);
    wxDECLARE_EVENT_TABLE();
};

// Exchanges a RecipientEdit's text with a std::string (UTF-8) or a wxString,
// for TransferDataToWindow / TransferDataFromWindow.
class RecipientEditValidator : public wxValidator {
public:
    explicit RecipientEditValidator(std::string* value);
    explicit RecipientEditValidator(wxString* value);
    RecipientEditValidator(const RecipientEditValidator& other);
    wxObject* Clone() const override { return new RecipientEditValidator(*this); }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    bool Validate(wxWindow*) override { return true; }

private:
    RecipientEdit* Edit() const;
    std::string* utf8_ = nullptr;
    wxString* string_ = nullptr;
};

class RecipientEditXmlHandler : public wxXmlResourceHandler {
public:
    RecipientEditXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

// Lets XRC files place "RecipientEdit" objects; adding it twice adds it once.
void AddRecipientEditXmlHandler();

}  // namespace quillpost
