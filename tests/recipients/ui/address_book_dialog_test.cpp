// The composer's address book command with its pick window, over vCard files.
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "recipients/ui/address_book_dialog.h"
#include "recipients/ui/contact_list_ctrl.h"
#include "recipients/ui/recipient_list_ctrl.h"
#include "tests/ui_support/composer_fixture.h"
#include "tests/ui_support/expect_dialog.h"

namespace quillpost::test {
namespace {

using Dialog = AddressBookDialog;

std::string Fixture(const char* name) { return std::string(QUILLPOST_VCARD_FIXTURES) + name; }

// Answers the file dialog with a path, or cancels it when the path is empty.
ExpectDialog<wxFileDialog> ChooseFile(const std::string& path, std::string* wildcard = nullptr,
                                      std::string* title = nullptr) {
    return ExpectDialog<wxFileDialog>([path, wildcard, title](wxFileDialog* dialog) {
        if (wildcard) *wildcard = dialog->GetWildcard().utf8_string();
        if (title) *title = dialog->GetMessage().utf8_string();
        if (path.empty()) return wxID_CANCEL;
        dialog->SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    });
}

void Select(ContactListCtrl* list, std::initializer_list<long> rows) {
    list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    for (const long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::vector<std::string> Shown(const ContactListCtrl* list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row) {
        rows.push_back(list->GetItemText(row, 0).utf8_string() + " | " + list->GetItemText(row, 1).utf8_string());
    }
    return rows;
}

std::vector<std::string> WellTexts(const RecipientListCtrl* well) {
    std::vector<std::string> texts;
    for (const RecipientEntry* entry : well->RowEntries()) texts.push_back(DisplayText(*entry));
    return texts;
}

class AddressBookCommand : public ComposerTest {
protected:
    void RunCommand() {
        wxCommandEvent click(wxEVT_BUTTON, kIdAddressBook);
        composer_->GetEventHandler()->ProcessEvent(click);
        PumpEvents();
    }
};

// The first use asks for the file and remembers it; contacts go into the
// wells and are merged: already present or without an at sign after the
// first character, they are left out.
TEST_F(AddressBookCommand, ContactsGoIntoTheWellsAndAreMergedIntoTheFields) {
    Open();
    SetText(kIdCc, "Board <RENEE@atelier.example>");
    std::string wildcard;
    std::string title;
    std::vector<std::string> shown;
    wxTEST_DIALOG(
        RunCommand(), ChooseFile(Fixture("outlook-2.1.vcf"), &wildcard, &title),
        ExpectDialog<Dialog>([&](Dialog* dialog) {
            ContactListCtrl* contacts = dialog->Contacts();
            shown = Shown(contacts);
            Select(contacts, {0, 2, 4});
            ClickButton(dialog, Dialog::kIdToButton);
            Select(contacts, {5});
            ClickButton(dialog, Dialog::kIdBccButton);
            // Copied twice into one well, a contact is there once.
            ClickButton(dialog, Dialog::kIdBccButton);

            // Another book: the wells keep what they hold.
            wxTEST_DIALOG(ClickButton(dialog, Dialog::kIdChangeFile), ChooseFile(Fixture("thunderbird-4.0.vcf")));
            wxDynamicCast(dialog->FindWindow(Dialog::kIdSearch), wxTextCtrl)->SetValue("TANAKA");
            EXPECT_EQ(Shown(contacts),
                      (std::vector<std::string>{"Hiro Tanaka | @tanaka.example", "Hiro Tanaka | hiro@tanaka.example"}));
            Select(contacts, {0, 1});
            ClickButton(dialog, Dialog::kIdCcButton);
            EXPECT_EQ(WellTexts(dialog->Well(Dialog::kIdBccWell)),
                      std::vector<std::string>{"三 张 <zhang.san@example.cn>"});
            return wxID_OK;
        }));
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Café Central | info@cafe.example", "Jürgen Müller | j.mueller@home.example",
                         "Jürgen Müller | Juergen.Mueller@example.de", "Renée Lefèvre (Atelier) | renee.l@example.fr",
                         "Renée Lefèvre (Atelier) | renee@atelier.example", "三 张 | zhang.san@example.cn"}));
    EXPECT_EQ(wildcard, "vCard Files (*.vcf)|*.vcf|All Files (*.*)|*");
    EXPECT_EQ(title, "Choose the address book (vCard file)");
    EXPECT_EQ(TextOf(kIdTo), "Café Central <info@cafe.example>; Jürgen Müller <juergen.mueller@example.de>; ");
    EXPECT_EQ(TextOf(kIdCc), "Board <RENEE@atelier.example>; Hiro Tanaka <hiro@tanaka.example>; ");
    EXPECT_EQ(TextOf(kIdBcc), "三 张 <zhang.san@example.cn>; ");
    EXPECT_EQ(Store().AddressBookFile(), Fixture("thunderbird-4.0.vcf"));
}

// A later use offers the remembered file at once; Cancel changes nothing.
TEST_F(AddressBookCommand, ALaterUseOpensTheRememberedFileAndCancelKeepsTheFields) {
    Store().SaveAddressBookFile(Fixture("contacts-3.0.vcf"));
    Open();
    SetText(kIdTo, "ann@example.org");
    std::string shownPath;
    wxTEST_DIALOG(RunCommand(), ExpectDialog<Dialog>([&](Dialog* dialog) {
                      shownPath =
                          wxDynamicCast(dialog->FindWindow(Dialog::kIdFile), wxTextCtrl)->GetValue().utf8_string();
                      Select(dialog->Contacts(), {0});
                      ClickButton(dialog, Dialog::kIdToButton);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(shownPath, Fixture("contacts-3.0.vcf"));
    EXPECT_EQ(TextOf(kIdTo), "ann@example.org");
}

// A remembered file that has gone is asked for again; a file that is no
// address book is reported and another can be chosen, or the command ends.
TEST_F(AddressBookCommand, AGoneOrForeignFileIsReportedAndAnotherCanBeChosen) {
    const std::string notes = folder_.Write("notes.txt", "Ann, ann@example.org\n");
    Store().SaveAddressBookFile(folder_.File("gone.vcf"));
    Open();
    std::string message;
    wxTEST_DIALOG(RunCommand(), ChooseFile(notes), ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                      message = box->GetMessage().utf8_string();
                      return wxID_OK;
                  }),
                  ChooseFile(""));
    EXPECT_EQ(message, "The file \"" + notes + "\" holds no contacts: it is not a vCard file (.vcf).");
    EXPECT_EQ(TextOf(kIdTo), "");
    EXPECT_EQ(Store().AddressBookFile(), folder_.File("gone.vcf"));
}

}  // namespace
}  // namespace quillpost::test
