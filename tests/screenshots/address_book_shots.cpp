// The address book's pick window over a small vCard file, with contacts in
// the wells and a search typed.
#include <wx/textctrl.h>

#include <fstream>

#include "recipients/ui/address_book_dialog.h"
#include "recipients/ui/contact_list_ctrl.h"
#include "tests/screenshots/screenshot.h"

namespace quillpost::shots {
namespace {

std::string SampleBook(const std::string& folder) {
    std::string path = folder + "/Garden club.vcf";
    std::ofstream out(path, std::ios::binary);
    const char* contacts[][2] = {
        {"Ann Smith", "ann.smith@example.org"},
        {"Bob O'Neil", "bob@example.net"},
        {"Café Central", "info@cafe.example"},
        {"Cy Jones", "cy.jones@example.com"},
        {"Dee Walker", "dee@example.com"},
        {"Jürgen Müller", "juergen.mueller@example.de"},
        {"Renée Lefèvre", "renee@atelier.example"},
        {"Zoë Ångström-Ōtani", "zoe@example.se"},
        {"Hiro Tanaka", "hiro@tanaka.example"},
        {"Board of the Corvane Garden Club", "board@club.example"},
        {"Marta Kowalska", "marta.kowalska@example.pl"},
        {"Noor Haddad", "noor@example.org"},
        {"Piet de Vries", "piet.devries@example.nl"},
        {"Sam Lee", "sam.lee@example.com"},
    };
    for (const auto& [name, address] : contacts) {
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" << name << "\r\nEMAIL;TYPE=INTERNET:" << address
            << "\r\nEND:VCARD\r\n";
    }
    return path;
}

// Makes the selection exactly the given rows: item -1 addresses all rows at once and clears them
// first.
void SelectRows(ContactListCtrl* list, std::initializer_list<long> rows) {
    list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    for (const long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Sends a button event straight to the control, so its handlers have finished when this returns.
// The id must belong to a control in the dialog, as the result of FindWindow is used without a
// check.
void Press(wxWindow* dialog, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog->FindWindow(id));
    dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
}

}  // namespace

QUILLPOST_SCREENSHOT(address_book) {
    AddressBookDialog dialog(nullptr, {});
    dialog.LoadBook(SampleBook(camera.Scratch()));
    // The user's own folder rather than the shot's scratch folder.
    wxDynamicCast(dialog.FindWindow(AddressBookDialog::kIdFile), wxTextCtrl)
        ->ChangeValue("/home/ann/Documents/Garden club.vcf");
    ContactListCtrl* contacts = dialog.Contacts();
    SelectRows(contacts, {0, 1, 4});
    Press(&dialog, AddressBookDialog::kIdToButton);
    SelectRows(contacts, {9});
    Press(&dialog, AddressBookDialog::kIdCcButton);
    SelectRows(contacts, {5, 7});
    Press(&dialog, AddressBookDialog::kIdBccButton);
    SelectRows(contacts, {3});
    ShowForShot(&dialog);
    camera.Take("address-book", &dialog);

    wxDynamicCast(dialog.FindWindow(AddressBookDialog::kIdSearch), wxTextCtrl)->SetValue("example.com");
    ShowForShot(&dialog);
    camera.Take("address-book-search", &dialog);
}

}  // namespace quillpost::shots
