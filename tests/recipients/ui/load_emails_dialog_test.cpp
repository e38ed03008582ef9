#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "recipients/ui/load_emails_dialog.h"
#include "recipients/ui/recipient_list_ctrl.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_support/gtk_keys.h"

namespace quillpost::test {
namespace {

using Texts = std::vector<std::string>;
using D = LoadEmailsDialog;

class LoadEmailsDialogTest : public ::testing::Test {
protected:
    ~LoadEmailsDialogTest() override {
        dialog_.reset();
        PumpEvents();
    }

    LoadEmailsDialog& Open() {
        dialog_ = std::make_unique<LoadEmailsDialog>(nullptr, [this](wxWindow*, std::string& path) {
            offered_ = path;
            if (chosen_.empty()) return false;
            path = chosen_;
            return true;
        });
        ShowAndSettle(dialog_.get());
        return *dialog_;
    }

    // Loads through the "..." button, as the user does.
    void Load(const std::string& path) {
        chosen_ = path;
        ClickButton(dialog_.get(), D::kIdChooseFile);
        PumpEvents();
    }

    RecipientListCtrl& List(int id) { return *dialog_->List(id); }
    std::string Label(int id) { return dialog_->FindWindow(id)->GetLabel().utf8_string(); }

    Texts Shown(int id) {
        Texts texts;
        for (long row = 0; row < List(id).GetItemCount(); ++row)
            texts.push_back(List(id).GetItemText(row).utf8_string());
        return texts;
    }

    void Select(int id, std::initializer_list<long> rows) {
        List(id).SelectRows(0, List(id).GetItemCount() - 1, false);
        for (const long row : rows) List(id).SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    void DoubleClick(int id, long row) {
        Select(id, {row});
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, id);
        event.SetEventObject(&List(id));
        event.m_itemIndex = row;
        List(id).GetEventHandler()->ProcessEvent(event);
    }

    TempDir folder_;
    std::string chosen_;
    std::string offered_;  // the path the chooser was given to start from
    std::unique_ptr<LoadEmailsDialog> dialog_;
};

TEST_F(LoadEmailsDialogTest, LoadingTheSameFileTwiceAddsNothing) {
    const std::string first =
        folder_.Write("first.txt", "ann@example.com\nBob Brown,Bob@Example.com\nName,Address\nBOB@example.com\n");
    Open();
    Load(first);
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"ann@example.com", "Bob Brown <bob@example.com>"}));
    EXPECT_EQ(wxDynamicCast(dialog_->FindWindow(D::kIdPath), wxTextCtrl)->GetValue().utf8_string(), first);

    Select(D::kIdFound, {1});
    ClickButton(dialog_.get(), D::kIdMoveToBcc);
    Load(first);
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"ann@example.com"}));
    EXPECT_EQ(Shown(D::kIdBccList), (Texts{"Bob Brown <bob@example.com>"}));

    // A second file appends only what is new.
    Load(folder_.Write("second.txt", "cy@example.com\nann@example.com\n"));
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"ann@example.com", "cy@example.com"}));

    // A file that is not text is reported and changes nothing, the File box included.
    std::string message;
    const std::string binary =
        folder_.Write("photo.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF dee@example.com\n", 26));
    wxTEST_DIALOG(Load(binary), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(message.rfind("Failed to load file \"" + binary + "\".", 0), 0u) << message;
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"ann@example.com", "cy@example.com"}));
    EXPECT_EQ(wxDynamicCast(dialog_->FindWindow(D::kIdPath), wxTextCtrl)->GetValue().utf8_string(),
              folder_.File("second.txt"));
    wxTEST_DIALOG(Load(folder_.File("missing.txt")), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(message, "Failed to open file \"" + folder_.File("missing.txt") + "\".\n\nNo such file or directory.");
}

TEST_F(LoadEmailsDialogTest, TellsWhatALoadReadAndCountsEachList) {
    Open();
    Load(folder_.Write("list.txt", "Name,Email\na@x.org\nb@x.org\n\nc@x.org\n"));
    EXPECT_EQ(dialog_->Summary(),
              "list.txt: 5 lines, 3 addresses; 1 line is not an address (first: line 1 \"Name,Email\")");
    EXPECT_EQ(Label(D::kIdFoundCount), "Fo&und: 3");
    Select(D::kIdFound, {0, 2});
    ClickButton(dialog_.get(), D::kIdMoveToBcc);
    EXPECT_EQ(Label(D::kIdFoundCount), "Fo&und: 1");
    EXPECT_EQ(Label(D::kIdToCount), "To: 0");
    EXPECT_EQ(Label(D::kIdBccCount), "Bcc: 2");

    // Delete in a target list moves its selection back.
    Select(D::kIdBccList, {1});
    List(D::kIdBccList).SetFocus();
    PumpEvents();
    SimulateKeys(&List(D::kIdBccList), {GDK_KEY_Delete});
    ASSERT_TRUE(WaitUntil([&] { return Shown(D::kIdBccList) == Texts{"a@x.org"}; }));
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"b@x.org", "c@x.org"}));
    EXPECT_EQ(Label(D::kIdBccCount), "Bcc: 1");

    Load(folder_.Write("again.txt", "c@x.org\nd@x.org\n"));
    EXPECT_EQ(dialog_->Summary(), "again.txt: 2 lines, 2 addresses (1 already listed)");
    EXPECT_EQ(Label(D::kIdFoundCount), "Fo&und: 3");
}

TEST_F(LoadEmailsDialogTest, EnterInTheFileBoxLoadsTheTypedPathAndTheChooserStartsThere) {
    Open();
    const std::string typed = folder_.Write("typed.txt", "ann@x.org\n");
    auto* box = wxDynamicCast(dialog_->FindWindow(D::kIdPath), wxTextCtrl);
    box->SetFocus();
    box->ChangeValue(wxString::FromUTF8(" " + typed + " "));
    PumpEvents();
    SimulateKeys(box, {GDK_KEY_Return});
    ASSERT_TRUE(WaitUntil([&] { return Shown(D::kIdFound) == Texts{"ann@x.org"}; }));
    EXPECT_TRUE(dialog_->IsShown());  // Enter there does not press OK

    // A path that names no file is reported; the window stays.
    std::string message;
    box->ChangeValue(wxString::FromUTF8(folder_.File("nothing.txt")));
    wxTEST_DIALOG(SimulateKeys(box, {GDK_KEY_Return}), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(message.rfind("Failed to open file", 0), 0u) << message;
    EXPECT_TRUE(dialog_->IsShown());

    // "..." starts from what the box says; a folder there is shown itself.
    box->ChangeValue(wxString::FromUTF8(typed));
    Load("");
    EXPECT_EQ(offered_, typed);
    box->ChangeValue(wxString::FromUTF8(folder_.Path().string()));
    Load("");
    EXPECT_EQ(offered_, folder_.Path().string() + "/");
}

TEST_F(LoadEmailsDialogTest, MovesGoToTheEndOfTheirTarget) {
    Open();
    Load(folder_.Write("list.txt", "a@x.org\nb@x.org\nc@x.org\nd@x.org\ne@x.org\n"));

    ClickButton(dialog_.get(), D::kIdMoveToTo);  // nothing selected: nothing moves
    EXPECT_EQ(Shown(D::kIdToList), Texts{});

    Select(D::kIdFound, {3, 1});
    ClickButton(dialog_.get(), D::kIdMoveToTo);
    EXPECT_EQ(Shown(D::kIdToList), (Texts{"b@x.org", "d@x.org"}));
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"a@x.org", "c@x.org", "e@x.org"}));
    EXPECT_EQ(List(D::kIdFound).GetSelectedItemCount(), 0);

    DoubleClick(D::kIdFound, 0);  // a double click in the found list acts as "To ->"
    EXPECT_EQ(Shown(D::kIdToList), (Texts{"b@x.org", "d@x.org", "a@x.org"}));

    Select(D::kIdToList, {0, 1});
    ClickButton(dialog_.get(), D::kIdBackFromTo);
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"c@x.org", "e@x.org", "b@x.org", "d@x.org"}));
    EXPECT_EQ(Shown(D::kIdToList), (Texts{"a@x.org"}));

    Select(D::kIdFound, {0, 2});
    ClickButton(dialog_.get(), D::kIdMoveToCc);
    DoubleClick(D::kIdCcList, 0);  // a double click in a target list moves back
    EXPECT_EQ(Shown(D::kIdCcList), (Texts{"b@x.org"}));
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"e@x.org", "d@x.org", "c@x.org"}));

    Select(D::kIdCcList, {0});
    ClickButton(dialog_.get(), D::kIdBackFromCc);
    Select(D::kIdFound, {0, 1, 2, 3});
    ClickButton(dialog_.get(), D::kIdMoveToBcc);
    EXPECT_EQ(Shown(D::kIdBccList), (Texts{"e@x.org", "d@x.org", "c@x.org", "b@x.org"}));
    Select(D::kIdBccList, {3});
    ClickButton(dialog_.get(), D::kIdBackFromBcc);
    EXPECT_EQ(Shown(D::kIdFound), (Texts{"b@x.org"}));
}

TEST_F(LoadEmailsDialogTest, KeysOfAListBox) {
    Open();
    Load(folder_.Write("list.txt", "a@x.org\nb@x.org\nc@x.org\n"));
    Select(D::kIdToList, {});
    List(D::kIdFound).SetFocus();
    PumpEvents();
    wxUIActionSimulator keys;
    keys.Char('a', wxMOD_CONTROL);
    PumpEvents();
    EXPECT_EQ(List(D::kIdFound).GetSelectedItemCount(), 3);
    ClickButton(dialog_.get(), D::kIdMoveToCc);
    // Enter in a list presses OK, as in a list box: it moves nothing.
    List(D::kIdCcList).SetFocus();
    PumpEvents();
    keys.Char(WXK_RETURN);
    PumpEvents();
    EXPECT_FALSE(dialog_->IsShown());
    EXPECT_EQ(dialog_->Result().cc, (std::vector<RecipientEntry>{{"", "a@x.org"}, {"", "b@x.org"}, {"", "c@x.org"}}));
    EXPECT_EQ(Shown(D::kIdCcList).size(), 3u);
}

}  // namespace
}  // namespace quillpost::test
