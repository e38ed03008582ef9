#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <string>

#include "app/ui/check_page.h"
#include "app/ui/composer_ids.h"
#include "app/ui/mail_merge_dialog.h"
#include "app/ui/write_message_file.h"
#include "tests/support/setting_samples.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/ui_support/setting_controls.h"

namespace quillpost::test {
namespace {

class MailMergeCommand : public CreateEmailTest {};

// Every stored option the window edits is shown in its control and taken back
// from it (what the window refuses is its own tests' matter, below).
TEST(MailMergeBinding, EverySettingOfTheWindowIsShownAndTakenBack) {
    MailOptions shown;
    for (const Setting<MailOptions>& setting : kOptionSettings) {
        if (setting.window == kMailMergeWindow) SetSample(setting, shown);
    }
    MailMergeDialog dialog(nullptr, shown, {});
    EXPECT_GT(ExpectShown<MailOptions>(kOptionSettings, kMailMergeWindow, shown, dialog), 0);

    MailOptions typed = shown;
    for (const Setting<MailOptions>& setting : kOptionSettings) {
        if (setting.window != kMailMergeWindow) continue;
        SetSample(setting, typed, true);
        Edit(setting, typed, dialog);
    }
    MailOptions taken = shown;
    TransferSettingsFromWindow<MailOptions>(kOptionSettings, kMailMergeWindow, taken, dialog);
    EXPECT_EQ(taken, typed);
}

void Type(wxWindow* dialog, int id, const std::string& text) {
    auto* field = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    ASSERT_NE(field, nullptr) << id;
    field->ChangeValue(wxString::FromUTF8(text));
}

// More >> Mail merge...: the list's columns and first rows, its count and the
// fields the page uses; OK keeps the list and the bulk headers in the stored
// options, and the window says that To, Cc and Bcc are not used.
TEST_F(MailMergeCommand, TheDialogShowsTheListAndKeepsItsChoices) {
    Open();
    SetText(kIdSourceFile, folder_.Write("page.html", "<p>Dear {{name}}</p>"));
    SetText(kIdSubject, "News for {{name|you}}");
    std::string csv = "email,name\n";
    for (int i = 0; i < 8; ++i) csv += "r" + std::to_string(i) + "@example.org,Reader " + std::to_string(i) + "\n";
    csv += "broken,Nobody\n";
    const std::string list = folder_.Write("readers.csv", csv);

    std::string summary;
    wxTEST_DIALOG(Menu(kIdMailMerge), ExpectDialog<MailMergeDialog>([&](MailMergeDialog* dialog) {
                      dialog->ShowList(list);
                      auto* preview = wxDynamicCast(dialog->FindWindow(kIdMergePreview), wxListCtrl);
                      EXPECT_EQ(preview->GetColumnCount(), 2);
                      EXPECT_EQ(preview->GetItemCount(), 5);
                      EXPECT_EQ(preview->GetItemText(4, 1).utf8_string(), "Reader 4");
                      summary = dialog->SummaryText();
                      Type(dialog, kIdUnsubscribeUrl, "https://example.org/u?e={{email}}");
                      Type(dialog, kIdListId, "News <news.example.org>");
                      Type(dialog, kIdMergeRate, "100/hour");
                      return dialog->Result() ? wxID_OK : wxID_CANCEL;
                  }));
    EXPECT_EQ(summary,
              "8 recipients; 1 left out (line 10: \"broken\" is not a valid address). "
              "Merge fields: {{name}}");
    EXPECT_EQ(composer_->Options().mergeList, list);
    EXPECT_EQ(composer_->Options().unsubscribeUrl, "https://example.org/u?e={{email}}");
    EXPECT_NE(composer_->GetTitle().utf8_string().find("Mail merge: readers.csv (To, Cc and Bcc not used)"),
              std::string::npos);
    composer_->Saver().WaitUntilIdle();
    MessageFields fields;
    MailOptions stored;
    Store().Load(fields, stored);
    EXPECT_EQ(stored.mergeList, list);
    EXPECT_EQ(stored.listId, "News <news.example.org>");
    EXPECT_EQ(stored.mergeRate, "100/hour");
}

// A field that no column fills, a bad rate or header is refused with why, and
// nothing is kept.
TEST_F(MailMergeCommand, WhatCannotBeUsedIsRefused) {
    Open();
    SetText(kIdSourceFile, folder_.Write("page.html", "<p>Dear {{name}} of {{city}}</p>"));
    const std::string list = folder_.Write("readers.csv", "email,name\nann@example.org,Ann\n");
    std::vector<std::string> messages;
    wxTEST_DIALOG(Menu(kIdMailMerge), ExpectDialog<MailMergeDialog>([&](MailMergeDialog* dialog) {
                      dialog->ShowList(list);
                      std::string message;
                      wxTEST_DIALOG(EXPECT_FALSE(dialog->Result()), AnswerMessageBox(wxOK, &message));
                      messages.push_back(message);
                      Type(dialog, kIdMergeListPath, "");
                      Type(dialog, kIdMergeRate, "lots");
                      wxTEST_DIALOG(EXPECT_FALSE(dialog->Result()), AnswerMessageBox(wxOK, &message));
                      messages.push_back(message);
                      Type(dialog, kIdMergeRate, "");
                      Type(dialog, kIdExtraHeaders, "X-Campaign: 7\nSubject: hijack");
                      wxTEST_DIALOG(EXPECT_FALSE(dialog->Result()), AnswerMessageBox(wxOK, &message));
                      messages.push_back(message);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "The message uses the field {{city}}, which the list has no column for. The list's "
                            "columns: email, name.",
                            "The rate must be a number of messages per minute, hour or day, such as 100/hour.",
                            "The header Subject is written by the program itself; it cannot be added."}));
    EXPECT_EQ(composer_->Options().mergeList, "");
}

// With a merge list, Check shows the field check and the first recipient's
// message as it will be sent.
TEST_F(MailMergeCommand, CheckPreviewsTheFirstRecipientsMessage) {
    Open();
    SetText(kIdSourceFile, folder_.Write("page.html", "<p>Dear {{name}} &amp; co</p>"));
    SetText(kIdFrom, "Me <me@example.org>");
    SetText(kIdSubject, "Hello {{name}}");
    composer_->Options().mergeList = folder_.Write("readers.csv", "email,name\nann@example.org,Ann <A>\n");
    composer_->Options().unsubscribeMailto = "leave+{{email}}@example.org";
    std::string report;
    wxTEST_DIALOG(Menu(kIdCheckPage), ExpectDialog<CheckReportDialog>([&](CheckReportDialog* dialog) {
                      report = dialog->Report();
                      return wxID_OK;
                  }));
    for (const char* line :
         {"Merge fields: {{name}}, {{email}}\n", "Merge list: readers.csv: 1 recipient\n",
          "The message of the first recipient, ann@example.org:\n", "  To: \"Ann <A>\" <ann@example.org>\n",
          "  Subject: Hello Ann <A>\n", "  List-Unsubscribe: <mailto:leave+ann%40example.org@example.org>\n",
          "  Dear Ann <A> & co\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << report;
    }
}

// The bulk-mail headers of the options go with the batch message too.
TEST_F(MailMergeCommand, TheBatchMessageCarriesTheBulkHeaders) {
    Open();
    SetText(kIdSourceFile, folder_.Write("page.html", "<p>News</p>"));
    composer_->Options().unsubscribeUrl = "https://example.org/unsubscribe";
    composer_->Options().precedenceBulk = 1;
    composer_->Options().extraHeaders = "X-Campaign: spring\n";
    composer_->CopyControlsToFields();
    const std::string output = folder_.File("out.eml");
    const Result<void, MessageFailureCause> written = WriteMessageFile(*composer_, MessageOutput{output});
    ASSERT_TRUE(written) << written.error().text;
    const std::string message = ReadFileBytes(output);
    EXPECT_NE(message.find("\r\nList-Unsubscribe: <https://example.org/unsubscribe>\r\n"
                           "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\nPrecedence: bulk\r\n"
                           "X-Campaign: spring\r\nMIME-Version: 1.0\r\n"),
              std::string::npos)
        << message.substr(0, 600);
}

}  // namespace
}  // namespace quillpost::test
