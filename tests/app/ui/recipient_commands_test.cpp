#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <string>

#include "recipients/ui/load_emails_dialog.h"
#include "recipients/ui/recipient_list_ctrl.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/ui_support/gtk_keys.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost::test {
namespace {

using D = LoadEmailsDialog;

class RecipientCommands : public CreateEmailTest {
protected:
    void SetFields(const std::string& to, const std::string& cc, const std::string& bcc) {
        SetText(kIdTo, to);
        SetText(kIdCc, cc);
        SetText(kIdBcc, bcc);
    }
    std::string Field(int id) { return composer_->RecipientText(id); }

    // Runs Load Emails from File: loads the file through "...", moves every
    // found entry to the list, then closes the window with the answer.
    void LoadAndMoveAll(const std::string& file, int move, int answer, std::string* wildcard = nullptr,
                        long* style = nullptr) {
        wxTEST_DIALOG(Click(kIdLoadRecipients), ExpectDialog<LoadEmailsDialog>([&](LoadEmailsDialog* dialog) {
                          wxTEST_DIALOG(ClickButton(dialog, D::kIdChooseFile), AnswerFileDialog(file, wildcard, style));
                          RecipientListCtrl* found = dialog->List(D::kIdFound);
                          found->SelectRows(0, found->GetItemCount() - 1);
                          ClickButton(dialog, move);
                          if (answer == wxID_OK) ClickButton(dialog, wxID_OK);
                          return answer;
                      }));
    }
};

TEST_F(RecipientCommands, LoadMergesOnlyAfterOk) {
    const std::string file = folder_.Write("list.txt", "Ann,ann@x.org\nBOB@x.org\nCy,cy@x.org\n");
    Open();
    SetFields("dan@x.org,", "", "Someone <bob@x.org>");

    std::string wildcard;
    long style = 0;
    LoadAndMoveAll(file, D::kIdMoveToTo, wxID_CANCEL, &wildcard, &style);
    EXPECT_EQ(wildcard, "All Files (*.*)|*");
    EXPECT_TRUE(style & wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(Field(kIdTo), "dan@x.org,");

    LoadAndMoveAll(file, D::kIdMoveToTo, wxID_OK);
    // bob is in Bcc already: not added to To.
    EXPECT_EQ(Field(kIdTo), "dan@x.org,Ann <ann@x.org>; Cy <cy@x.org>; ");
    EXPECT_EQ(Field(kIdBcc), "Someone <bob@x.org>");
    EXPECT_EQ(Field(kIdCc), "");

    // A second run adds nothing that is there already; Cc gets the new one.
    folder_.Write("more.txt", "ann@x.org\ndee@x.org\n");
    LoadAndMoveAll(folder_.File("more.txt"), D::kIdMoveToCc, wxID_OK);
    EXPECT_EQ(Field(kIdCc), "dee@x.org; ");
    EXPECT_EQ(Field(kIdTo), "dan@x.org,Ann <ann@x.org>; Cy <cy@x.org>; ");
}

TEST_F(RecipientCommands, SaveWritesTheFieldsThatHoldRecipients) {
    Open();
    SetFields("", "  ", "Ann <Ann@x.org>; \"Bo B\" <bo@x.org>, cy@x.org");
    std::string message, wildcard;
    long style = 0;
    wxTEST_DIALOG(Menu(kIdSaveTo), AnswerMessageBox(wxOK, &message, &style));
    EXPECT_EQ(message, "There aren't emails in To.");
    EXPECT_TRUE(style & wxICON_INFORMATION);
    wxTEST_DIALOG(Menu(kIdSaveCc), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(message, "There aren't emails in Cc.");

    // Save All: the empty To and Cc contribute nothing, with no message; ".csv" is added.
    wxTEST_DIALOG(Menu(kIdSaveAllRecipients), AnswerFileDialog(folder_.File("list"), &wildcard, &style));
    EXPECT_EQ(wildcard, "CSV File (*.csv)|*.csv");
    EXPECT_TRUE(style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(ReadFileBytes(folder_.File("list.csv")), "Ann,Ann@x.org\r\n\"Bo B\",bo@x.org\r\n,cy@x.org\r\n");

    // The chooser says what it is for and offers a name, so that Return saves at once.
    std::string title, name;
    wxTEST_DIALOG(Menu(kIdSaveBcc), ExpectDialog<wxFileDialog>([&](wxFileDialog* dialog) {
                      title = dialog->GetMessage().utf8_string();
                      name = dialog->GetFilename().utf8_string();
                      dialog->SetPath(wxString::FromUTF8(folder_.File(name)));
                      return wxID_OK;
                  }));
    EXPECT_EQ(title, "Save recipients");
    EXPECT_EQ(name, "Bcc recipients.csv");
    EXPECT_EQ(ReadFileBytes(folder_.File("Bcc recipients.csv")), ReadFileBytes(folder_.File("list.csv")));

    SetFields("", "", "");
    wxTEST_DIALOG(Menu(kIdSaveAllRecipients), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(message, "There aren't emails in To, Cc, and Bcc.");

    SetFields("dee@x.org", "", "");
    const std::string nowhere = folder_.File("gone/list.csv");
    wxTEST_DIALOG(Menu(kIdSaveTo), AnswerFileDialog(nowhere), AnswerMessageBox(wxOK, &message, &style));
    EXPECT_EQ(message, "Failed to create file \"" + nowhere + "\".\n\nNo such file or directory.");
    EXPECT_TRUE(style & wxICON_WARNING);
}

TEST_F(RecipientCommands, RemoveClearsItsFieldsOnlyAndCtrlZBringsThemBack) {
    Open();
    std::string many;
    for (int i = 0; i < 500; ++i) many += "r" + std::to_string(i) + "@x.org; ";
    SetFields(many, "b@x.org", "c@x.org");
    composer_->RecipientField(kIdTo)->SetInsertionPoint(3);
    Menu(kIdRemoveTo);
    EXPECT_EQ(Field(kIdTo), "");
    EXPECT_EQ(Field(kIdCc), "b@x.org");
    EXPECT_EQ(composer_->Fields().mailTo, "");
    // The cleared field has the focus, and Ctrl+Z there undoes the removal as it undoes typing.
    RecipientEdit* to = composer_->RecipientField(kIdTo);
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == to; }));
    SimulateKeys(to, {GDK_KEY_z}, GDK_CONTROL_MASK);
    ASSERT_TRUE(WaitUntil([&] { return Field(kIdTo) == many; }));
    SimulateKeys(to, {GDK_KEY_z}, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    ASSERT_TRUE(WaitUntil([&] { return Field(kIdTo).empty(); }));
    to->Undo();

    Menu(kIdRemoveAllRecipients);
    EXPECT_EQ(Field(kIdTo) + Field(kIdCc) + Field(kIdBcc), "");
    for (const int id : {kIdTo, kIdCc, kIdBcc}) composer_->RecipientField(id)->Undo();
    EXPECT_EQ(Field(kIdTo), many);
    EXPECT_EQ(Field(kIdCc), "b@x.org");
    EXPECT_EQ(Field(kIdBcc), "c@x.org");
}

}  // namespace
}  // namespace quillpost::test
