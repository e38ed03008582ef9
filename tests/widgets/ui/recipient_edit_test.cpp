#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/ui_support/wx_test.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost {
namespace {

using test::PumpEvents;

constexpr int kAddCommand = 1003;
constexpr int kOptionsCommand = 1012;

// Keys and clicks from the X server arrive some milliseconds after they are sent.
void Settle() {
    for (int i = 0; i < 6; ++i) {
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// PumpEvents only reaches the X server's events while an event loop is active.
class ActiveEventLoop {
public:
    ActiveEventLoop() : activator_(&loop_) {}

private:
    wxEventLoop loop_;
    wxEventLoopActivator activator_;
};

struct Key {
    int code;
    int modifiers = wxMOD_NONE;
};

// A frame with two recipient fields and a button, driven through the X server
// (XTEST), so keys and clicks take the same path as a user's.
class RecipientEditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "RecipientEdit", wxPoint(40, 40), wxSize(520, 200));
        panel_ = new wxPanel(frame_);
        to_ = new RecipientEdit(panel_, 1005, "", wxPoint(10, 10), wxSize(320, -1));
        cc_ = new RecipientEdit(panel_, 1006, "", wxPoint(10, 60), wxSize(320, -1));
        button_ = new wxButton(panel_, wxID_OK, "OK", wxPoint(10, 110));
        native_ = new wxTextCtrl(panel_, 1002, "", wxPoint(120, 110), wxSize(200, -1));
        wxAcceleratorEntry keys[] = {{wxACCEL_NORMAL, WXK_F5, kOptionsCommand},
                                     {wxACCEL_NORMAL, WXK_INSERT, kAddCommand}};
        frame_->SetAcceleratorTable(wxAcceleratorTable(2, keys));
        frame_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands_.push_back(event.GetId()); });
        panel_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) { textEvents_.push_back(event.GetId()); });
        panel_->Bind(wxEVT_TEXT_MAXLEN, [this](wxCommandEvent& event) { maxlenEvents_.push_back(event.GetId()); });
        test::ShowAndSettle(frame_);
        sim_.MouseMove(frame_->GetScreenRect().GetPosition() + wxPoint(400, 150));
        Settle();
        to_->SetFocus();
        Settle();
    }

    void TearDown() override {
        frame_->Destroy();
        PumpEvents();
    }

    void Press(const std::vector<Key>& keys) {
        for (const Key& key : keys) {
            sim_.Char(key.code, key.modifiers);
            Settle();
        }
    }

    void Type(const char* text) {
        sim_.Text(text);
        Settle();
    }

    // Client x of a character boundary, measured as the field draws it.
    wxPoint ScreenPointAt(RecipientEdit* edit, const wxString& textBefore) {
        wxClientDC dc(edit);
        dc.SetFont(edit->GetFont());
        const int x = RecipientEdit::kTextInset + dc.GetTextExtent(textBefore).x;
        return edit->ClientToScreen(wxPoint(x, edit->GetClientSize().y / 2));
    }

    void Click(const wxPoint& at, int modifiers = wxMOD_NONE) {
        sim_.MouseMove(at);
        Settle();
        if (modifiers) sim_.KeyDown(WXK_SHIFT);
        sim_.MouseClick();
        if (modifiers) sim_.KeyUp(WXK_SHIFT);
        Settle();
    }

    void SetClipboard(const wxString& text) {
        wxClipboardLocker lock;
        wxTheClipboard->SetData(new wxTextDataObject(text));
    }

    wxString Clipboard() {
        wxClipboardLocker lock;
        wxTextDataObject data;
        wxTheClipboard->GetData(data);
        return data.GetText();
    }

    ActiveEventLoop loop_;
    wxUIActionSimulator sim_;
    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
    RecipientEdit* to_ = nullptr;
    RecipientEdit* cc_ = nullptr;
    wxButton* button_ = nullptr;
    wxTextCtrl* native_ = nullptr;
    std::vector<int> commands_;
    std::vector<int> textEvents_;
    std::vector<int> maxlenEvents_;
};

TEST_F(RecipientEditWindow, TypingChangesTheTextAndSendsOneEventPerKey) {
    ASSERT_TRUE(to_->HasFocus());
    Type("Ann <ann@x.org>");
    EXPECT_EQ(to_->GetValue(), "Ann <ann@x.org>");
    EXPECT_EQ(to_->GetInsertionPoint(), 15);
    EXPECT_EQ(textEvents_, std::vector<int>(15, 1005));
    EXPECT_TRUE(cc_->IsEmpty());
}

TEST_F(RecipientEditWindow, EditingKeys) {
    struct Case {
        const char* name;
        wxString text;
        long caret;
        std::vector<Key> keys;
        wxString after;
        long from, to;
    };
    const wxString euro = wxString::FromUTF8("a\xC3\xA9\xE2\x82\xAC");
    const std::vector<Case> cases = {
        {"shift+end after home", "ann@x.org", 9, {{WXK_HOME}, {WXK_END, wxMOD_SHIFT}}, "ann@x.org", 0, 9},
        {"ctrl+left", "ann@x.org", 9, {{WXK_LEFT, wxMOD_CONTROL}, {'z', wxMOD_SHIFT}}, "ann@x.Zorg", 7, 7},
        {"ctrl+right", "ann@x.org", 0, {{WXK_RIGHT, wxMOD_CONTROL}, {'1'}}, "ann1@x.org", 4, 4},
        {"backspace", "ann@x.org", 9, {{WXK_BACK}}, "ann@x.or", 8, 8},
        {"ctrl+backspace", "ann@x.org", 9, {{WXK_BACK, wxMOD_CONTROL}}, "ann@x.", 6, 6},
        {"delete at home", "ann@x.org", 9, {{WXK_HOME}, {WXK_DELETE}}, "nn@x.org", 0, 0},
        {"ctrl+delete", "ann@x.org", 0, {{WXK_DELETE, wxMOD_CONTROL}}, "@x.org", 0, 0},
        {"type over a selection",
         "ann@x.org",
         9,
         {{WXK_LEFT, wxMOD_SHIFT}, {WXK_LEFT, wxMOD_SHIFT}, {'q'}},
         "ann@x.oq",
         8,
         8},
        {"left collapses a selection", "ann@x.org", 9, {{WXK_HOME, wxMOD_SHIFT}, {WXK_LEFT}}, "ann@x.org", 0, 0},
        {"ctrl+a then type", "ann@x.org", 3, {{'a', wxMOD_CONTROL}, {'b'}}, "b", 1, 1},
        {"ctrl+z undoes a word", "ann", 3, {{' '}, {'b'}, {'o'}, {'b'}, {'z', wxMOD_CONTROL}}, "ann", 3, 3},
        {"redo", "ann", 3, {{'x'}, {'z', wxMOD_CONTROL}, {'y', wxMOD_CONTROL}}, "annx", 4, 4},
        {"backspace by character", euro, 3, {{WXK_BACK}}, wxString::FromUTF8("a\xC3\xA9"), 2, 2},
        {"right over multibyte",
         euro,
         0,
         {{WXK_RIGHT}, {WXK_RIGHT}, {'-'}},
         wxString::FromUTF8("a\xC3\xA9-\xE2\x82\xAC"),
         3,
         3},
    };
    for (const Case& c : cases) {
        to_->ChangeValue(c.text);
        to_->SetInsertionPoint(c.caret);
        Press(c.keys);
        long from = -1, to = -1;
        to_->GetSelection(&from, &to);
        EXPECT_EQ(to_->GetValue(), c.after) << c.name;
        EXPECT_EQ(from, c.from) << c.name;
        EXPECT_EQ(to, c.to) << c.name;
    }
}

TEST_F(RecipientEditWindow, ClipboardKeysAndLineBreaks) {
    to_->ChangeValue("ann@x.org, bob@y.org");
    to_->SetSelection(0, 9);
    Press({{'c', wxMOD_CONTROL}});
    EXPECT_EQ(Clipboard(), "ann@x.org");
    Press({{WXK_END}, {'v', wxMOD_CONTROL}});
    EXPECT_EQ(to_->GetValue(), "ann@x.org, bob@y.organn@x.org");

    to_->SetSelection(0, 5);
    Press({{'x', wxMOD_CONTROL}});
    EXPECT_EQ(Clipboard(), "ann@x");
    EXPECT_EQ(to_->GetValue(), ".org, bob@y.organn@x.org");
    to_->SetSelection(0, 6);
    Press({{WXK_DELETE, wxMOD_SHIFT}});
    EXPECT_EQ(Clipboard(), ".org, ");
    to_->SetSelection(0, 3);
    Press({{WXK_INSERT, wxMOD_CONTROL}, {WXK_END}, {WXK_INSERT, wxMOD_SHIFT}});
    EXPECT_EQ(to_->GetValue(), "bob@y.organn@x.orgbob");

    // A column of addresses pasted becomes one line.
    SetClipboard("c@z.org\r\nd@z.org\ne@z.org\n");
    to_->Clear();
    Press({{'v', wxMOD_CONTROL}});
    EXPECT_EQ(to_->GetValue(), "c@z.org d@z.org e@z.org ");
    to_->SetLineBreakReplacement(", ");
    to_->Clear();
    Press({{'v', wxMOD_CONTROL}});
    EXPECT_EQ(to_->GetValue(), "c@z.org, d@z.org, e@z.org, ");
    EXPECT_TRUE(commands_.empty()) << "Shift+Ins and Ctrl+Ins must not reach the key table";
}

TEST_F(RecipientEditWindow, ReadOnlyFieldSelectsAndCopiesButDoesNotChange) {
    to_->ChangeValue("ann@x.org");
    to_->SetEditable(false);
    to_->SetInsertionPoint(9);
    Press(
        {{'q'}, {WXK_BACK}, {'v', wxMOD_CONTROL}, {'x', wxMOD_CONTROL}, {WXK_HOME, wxMOD_SHIFT}, {'c', wxMOD_CONTROL}});
    EXPECT_EQ(to_->GetValue(), "ann@x.org");
    EXPECT_EQ(Clipboard(), "ann@x.org");
    EXPECT_TRUE(textEvents_.empty());
}

TEST_F(RecipientEditWindow, MouseSetsCaretAndSelects) {
    to_->ChangeValue("ann@x.org, bob@y.org");
    Click(ScreenPointAt(to_, "ann@"));
    EXPECT_EQ(to_->GetInsertionPoint(), 4);
    Click(ScreenPointAt(to_, "ann@x.org, bob"), wxMOD_SHIFT);
    long from = 0, to = 0;
    to_->GetSelection(&from, &to);
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 14);

    // Drag from the start to beyond the end of the text.
    sim_.MouseMove(ScreenPointAt(to_, ""));
    Settle();
    sim_.MouseDown();
    Settle();
    sim_.MouseMove(to_->GetScreenRect().GetTopRight() + wxPoint(-8, 10));
    Settle();
    sim_.MouseUp();
    Settle();
    EXPECT_EQ(to_->GetStringSelection(), "ann@x.org, bob@y.org");

    sim_.MouseMove(ScreenPointAt(to_, "ann@x.org, bo"));
    Settle();
    sim_.MouseDblClick();
    Settle();
    EXPECT_EQ(to_->GetStringSelection(), "bob");
    {
        // Other programs get the selection as the X primary selection.
        wxClipboardLocker lock;
        wxTheClipboard->UsePrimarySelection(true);
        wxTextDataObject data;
        EXPECT_TRUE(wxTheClipboard->GetData(data));
        wxTheClipboard->UsePrimarySelection(false);
        EXPECT_EQ(data.GetText(), "bob");
    }

    // A middle click pastes the X selection where it clicks.
    {
        wxClipboardLocker lock;
        wxTheClipboard->UsePrimarySelection(true);
        wxTheClipboard->SetData(new wxTextDataObject("eve@w.org, "));
        wxTheClipboard->UsePrimarySelection(false);
    }
    sim_.MouseMove(ScreenPointAt(to_, "ann@x.org, "));
    Settle();
    sim_.MouseClick(wxMOUSE_BTN_MIDDLE);
    Settle();
    EXPECT_EQ(to_->GetValue(), "ann@x.org, eve@w.org, bob@y.org");
}

TEST_F(RecipientEditWindow, HoldingADragPastTheEdgeKeepsScrolling) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "person" + std::to_string(i) + "@example.org, ";
    to_->SetText(text);
    sim_.MouseMove(ScreenPointAt(to_, ""));
    Settle();
    sim_.MouseDown();
    Settle();
    sim_.MouseMove(to_->GetScreenRect().GetTopRight() + wxPoint(30, 10));
    long first = 0, second = 0, ignored = 0;
    for (int i = 0; i < 10; ++i) Settle();
    to_->GetSelection(&ignored, &first);
    for (int i = 0; i < 10; ++i) Settle();
    to_->GetSelection(&ignored, &second);
    sim_.MouseUp();
    Settle();
    EXPECT_EQ(ignored, 0);
    EXPECT_GT(first, 60) << "the selection reaches past the visible text";
    EXPECT_GT(second, first) << "and grows while the button is held";
}

TEST_F(RecipientEditWindow, TabMovesFocusAndTheWindowKeysStillWork) {
    cc_->Disable();
    Press({{WXK_TAB}});
    EXPECT_TRUE(button_->HasFocus()) << "Tab skips the disabled field";
    cc_->Enable();
    to_->SetFocus();
    Settle();
    Press({{WXK_TAB}});
    EXPECT_TRUE(cc_->HasFocus());
    Press({{WXK_TAB, wxMOD_SHIFT}});
    EXPECT_TRUE(to_->HasFocus());
    EXPECT_TRUE(to_->IsEmpty()) << "Tab is not typed";
    // In and out of the fields from a native edit, both ways round the window.
    Press({{WXK_TAB, wxMOD_SHIFT}});
    EXPECT_TRUE(native_->HasFocus());
    Press({{WXK_TAB}});
    EXPECT_TRUE(to_->HasFocus());

    Press({{WXK_INSERT}, {WXK_F5}});
    EXPECT_EQ(commands_, (std::vector<int>{kAddCommand, kOptionsCommand}));
    EXPECT_TRUE(to_->HasFocus());
}

TEST_F(RecipientEditWindow, MaximumLengthStopsTypingAndPasting) {
    to_->SetMaxLength(6);
    Type("abcdefgh");
    EXPECT_EQ(to_->GetValue(), "abcdef");
    EXPECT_EQ(maxlenEvents_, (std::vector<int>{1005, 1005}));
    SetClipboard(wxString::FromUTF8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
    to_->SetSelection(4, 6);
    Press({{'v', wxMOD_CONTROL}});
    EXPECT_EQ(to_->GetValue(), wxString::FromUTF8("abcd\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
    EXPECT_EQ(to_->GetLastPosition(), 6);
}

TEST_F(RecipientEditWindow, HoldsTenMegabytes) {
    std::string text;
    while (text.size() < (10u << 20)) text += "someone.name@example.org, ";
    to_->SetText(text);
    EXPECT_EQ(to_->GetInsertionPoint(), 0);
    Press({{WXK_END}, {'x'}, {WXK_HOME}, {'y'}});
    ASSERT_EQ(to_->GetText().size(), text.size() + 2);
    EXPECT_EQ(to_->GetText().front(), 'y');
    EXPECT_EQ(to_->GetText().back(), 'x');
    EXPECT_EQ(to_->GetLastPosition(), static_cast<long>(text.size() + 2));
    to_->SetInsertionPoint(static_cast<long>(text.size() / 2));
    Press({{WXK_DELETE}});
    EXPECT_EQ(to_->GetText().size(), text.size() + 1);
    EXPECT_EQ(to_->GetInsertionPoint(), static_cast<long>(text.size() / 2));
}

TEST_F(RecipientEditWindow, PasteStopsAtTheComposersLimit) {
    constexpr long kLimit = 10'485'760;
    std::string text;
    while (text.size() < static_cast<std::size_t>(kLimit) + 100) text += "someone.name@example.org, ";
    SetClipboard(wxString::FromUTF8(text.data(), text.size()));
    to_->SetMaxLength(kLimit);
    Press({{'v', wxMOD_CONTROL}});
    EXPECT_EQ(to_->GetLastPosition(), kLimit);
    EXPECT_EQ(to_->GetText(), text.substr(0, kLimit));
    EXPECT_EQ(maxlenEvents_, std::vector<int>{1005});
    EXPECT_EQ(textEvents_, std::vector<int>{1005});
}

TEST_F(RecipientEditWindow, ProgramEditsSendEventsExceptChangeValue) {
    to_->ChangeValue("a@x.org");
    EXPECT_TRUE(textEvents_.empty());
    to_->SetValue("b@y.org");
    to_->AppendText(", c@z.org");
    to_->SetSelection(0, 1);
    to_->WriteText("B");
    to_->Replace(9, 11, "C");
    to_->Remove(0, 1);
    EXPECT_EQ(to_->GetValue(), "@y.org, Cz.org");
    EXPECT_EQ(textEvents_.size(), 5u);
    to_->Clear();
    EXPECT_TRUE(to_->IsEmpty());
    EXPECT_EQ(textEvents_.size(), 6u);
    to_->SetValue(wxString::FromUTF8("x\xC3\xA9y"));
    to_->SetSelection(-1, -1);
    EXPECT_EQ(to_->GetStringSelection(), wxString::FromUTF8("x\xC3\xA9y"));
    to_->SetSelection(1, 2);
    EXPECT_EQ(to_->GetStringSelection(), wxString::FromUTF8("\xC3\xA9"));
}

TEST_F(RecipientEditWindow, SelectionBandCoversTheSelectedTextOnly) {
    const auto highlightedColumns = [&](long from, long to) {
        to_->ChangeValue("ann@x.org, bob@y.org");
        to_->SetSelection(from, to);
        wxBitmap bitmap(to_->GetClientSize());
        {
            wxMemoryDC dc(bitmap);
            to_->Draw(dc);
        }
        // Count the columns whose top row of text area is the highlight colour.
        const wxImage image = bitmap.ConvertToImage();
        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        int columns = 0;
        for (int x = 0; x < image.GetWidth(); ++x) {
            columns += image.GetRed(x, 3) == highlight.Red() && image.GetGreen(x, 3) == highlight.Green() &&
                       image.GetBlue(x, 3) == highlight.Blue();
        }
        return columns;
    };
    wxClientDC dc(to_);
    dc.SetFont(to_->GetFont());
    const int whole = dc.GetTextExtent("ann@x.org, bob@y.org").x;
    const int tail = whole - dc.GetTextExtent("ann@x.org, ").x;
    EXPECT_EQ(highlightedColumns(0, 0), 0);
    EXPECT_NEAR(highlightedColumns(11, 20), tail, 2) << "a selection at the end stops at the text's end";
    EXPECT_NEAR(highlightedColumns(0, 20), whole, 2);
}

TEST_F(RecipientEditWindow, ContextMenuFollowsTheState) {
    const auto enabled = [&](int id) {
        std::unique_ptr<wxMenu> menu(to_->CreateContextMenu());
        return menu->IsEnabled(id);
    };
    SetClipboard("p@q.org");
    EXPECT_FALSE(enabled(wxID_UNDO));
    EXPECT_FALSE(enabled(wxID_CUT));
    EXPECT_FALSE(enabled(wxID_COPY));
    EXPECT_TRUE(enabled(wxID_PASTE));
    EXPECT_FALSE(enabled(wxID_DELETE));
    EXPECT_FALSE(enabled(wxID_SELECTALL));
    Type("ab");
    to_->SetSelection(0, 1);
    EXPECT_TRUE(enabled(wxID_UNDO));
    EXPECT_TRUE(enabled(wxID_CUT));
    EXPECT_TRUE(enabled(wxID_DELETE));
    EXPECT_TRUE(enabled(wxID_SELECTALL));
    to_->SetEditable(false);
    EXPECT_TRUE(enabled(wxID_COPY));
    EXPECT_FALSE(enabled(wxID_CUT));
    EXPECT_FALSE(enabled(wxID_PASTE));
    EXPECT_FALSE(enabled(wxID_DELETE));
    EXPECT_FALSE(enabled(wxID_UNDO));
}

TEST(RecipientEditExchange, ValidatorMovesTextBothWays) {
    std::string to = "ann@x.org";
    wxString cc = wxString::FromUTF8("b\xC3\xA9@y.org");
    wxDialog dialog(nullptr, wxID_ANY, "Exchange");
    auto* toEdit =
        new RecipientEdit(&dialog, 1005, "", wxDefaultPosition, wxDefaultSize, 0, RecipientEditValidator(&to));
    auto* ccEdit = new RecipientEdit(&dialog, 1006);
    ccEdit->SetValidator(RecipientEditValidator(&cc));
    int events = 0;
    dialog.Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++events; });
    ASSERT_TRUE(dialog.TransferDataToWindow());
    EXPECT_EQ(toEdit->GetText(), "ann@x.org");
    EXPECT_EQ(ccEdit->GetValue(), cc);
    EXPECT_EQ(events, 2);
    toEdit->AppendText(", c@z.org");
    ccEdit->SetValue("");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(to, "ann@x.org, c@z.org");
    EXPECT_TRUE(cc.empty());
}

TEST(RecipientEditXrc, PlacesTheFieldByIdInDialogUnits) {
    AddRecipientEditXmlHandler();
    AddRecipientEditXmlHandler();
    const char* xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="recipient-fields">
    <title>Fields</title>
    <object class="RecipientEdit" name="1005">
      <pos>48,80d</pos>
      <size>324,14d</size>
      <maxlength>10485760</maxlength>
      <value>ann@x.org</value>
    </object>
    <object class="RecipientEdit" name="1010">
      <pos>48,118d</pos>
      <size>346,14d</size>
      <style>wxTE_READONLY</style>
      <enabled>0</enabled>
    </object>
  </object>
</resource>)";
    test::TempDir folder;
    const std::string path = folder.Write("fields.xrc", xrc);
    wxXmlResource::Get()->InitAllHandlers();
    ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(path)));
    wxDialog dialog;
    ASSERT_TRUE(wxXmlResource::Get()->LoadDialog(&dialog, nullptr, "recipient-fields"));
    wxXmlResource::Get()->Unload(wxString::FromUTF8(path));

    auto* to = dynamic_cast<RecipientEdit*>(dialog.FindWindow(1005));
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->GetPosition(), dialog.ConvertDialogToPixels(wxPoint(48, 80)));
    EXPECT_EQ(to->GetSize(), dialog.ConvertDialogToPixels(wxSize(324, 14)));
    EXPECT_EQ(to->GetMaxLength(), 10485760u);
    EXPECT_EQ(to->GetValue(), "ann@x.org");
    EXPECT_TRUE(to->IsEditable());

    auto* bcc = dynamic_cast<RecipientEdit*>(dialog.FindWindow(1010));
    ASSERT_NE(bcc, nullptr);
    EXPECT_FALSE(bcc->IsEditable());
    EXPECT_FALSE(bcc->IsEnabled());
}

}  // namespace
}  // namespace quillpost
