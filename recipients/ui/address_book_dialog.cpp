#include "recipients/ui/address_book_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "platform/path.h"
#include "platform/text.h"
#include "recipients/address_book.h"
#include "recipients/ui/contact_list_ctrl.h"
#include "recipients/ui/recipient_list_ctrl.h"
#include "recipients/vcard_reader.h"

namespace quillpost {
namespace {

constexpr char kTemplate[] = "233";
const wxSize kTemplateSize{420, 264};  // dialog units

// The position in this array is also the index into inWell_ and into the lists that Wells()
// builds, so the order To, Cc, Bcc must stay.
constexpr int kWells[] = {AddressBookDialog::kIdToWell, AddressBookDialog::kIdCcWell, AddressBookDialog::kIdBccWell};

int WellIndex(int well) {
    for (int i = 0; i < 3; ++i) {
        if (kWells[i] == well) return i;
    }
    return -1;
}

void ShowWarning(wxWindow* owner, const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), "Quillpost", wxOK | wxICON_WARNING, owner);
}

}  // namespace

AddressBookDialog::AddressBookDialog(wxWindow* parent, ChooseAddressBookFile chooseFile)
    : chooseFile_(std::move(chooseFile)) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, kTemplate)) {
        wxDialog::Create(parent, wxID_ANY, "Select Recipients");
    }
    SetClientSize(ConvertDialogToPixels(kTemplateSize));
    LeaveAltCToCc(*this);
    BindCommands();
    if (wxWindow* search = FindWindow(kIdSearch)) search->SetFocus();
    CentreOnParent();
}

AddressBookDialog::~AddressBookDialog() = default;

ContactListCtrl* AddressBookDialog::Contacts() const { return wxDynamicCast(FindWindow(kIdContacts), ContactListCtrl); }

RecipientListCtrl* AddressBookDialog::Well(int id) const {
    return WellIndex(id) < 0 ? nullptr : wxDynamicCast(FindWindow(id), RecipientListCtrl);
}

void AddressBookDialog::BindCommands() {
    const std::pair<int, int> copies[] = {
        {kIdToButton, kIdToWell}, {kIdCcButton, kIdCcWell}, {kIdBccButton, kIdBccWell}};
    for (const auto& [button, well] : copies) {
        Bind(
            wxEVT_BUTTON, [this, well = well](wxCommandEvent&) { CopySelectedTo(well); }, button);
    }
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CopySelectedTo(kIdToWell); }, kIdContacts);
    for (const int well : kWells) {
        Bind(
            wxEVT_LIST_ITEM_ACTIVATED, [this, well](wxListEvent&) { RemoveSelectedFrom(well); }, well);
        Bind(
            wxEVT_LIST_KEY_DOWN,
            [this, well](wxListEvent& event) {
                if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_BACK) {
                    RemoveSelectedFrom(well);
                } else {
                    event.Skip();
                }
            },
            well);
    }
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { ShowMatches(); }, kIdSearch);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnChangeFile(); }, kIdChangeFile);
}

bool AddressBookDialog::LoadBook(const std::string& path) {
    wxBusyCursor wait;
    const Result<std::vector<VCardContact>> book = ReadVCardFile(path);
    if (!book) {
        ShowWarning(IsShown() ? this : GetParent(), book.error().text);
        return false;
    }
    path_ = path;
    contacts_ = AddressBookEntries(*book);
    if (auto* file = wxDynamicCast(FindWindow(kIdFile), wxTextCtrl)) {
        file->ChangeValue(wxString::FromUTF8(path));
        file->SetInsertionPointEnd();
    }
    ShowMatches();
    return true;
}

void AddressBookDialog::ShowMatches() {
    ContactListCtrl* list = Contacts();
    if (!list) return;
    const auto* search = wxDynamicCast(FindWindow(kIdSearch), wxTextCtrl);
    const std::string text = search ? search->GetValue().utf8_string() : std::string{};
    ContactListCtrl::Rows rows;
    rows.reserve(contacts_.size());
    for (const RecipientEntry& entry : contacts_) {
        // The rows are addresses of elements of contacts_ and hold only until that vector is
        // changed.
        if (MatchesSearch(entry, text)) rows.push_back(&entry);
    }
    list->SetRows(std::move(rows));
}

void AddressBookDialog::OnChangeFile() {
    std::string path = path_;
    if (!chooseFile_ || !chooseFile_(this, path)) return;
    LoadBook(path);
}

void AddressBookDialog::CopySelectedTo(int well) {
    const int index = WellIndex(well);
    RecipientListCtrl* target = Well(well);
    ContactListCtrl* list = Contacts();
    if (index < 0 || !target || !list) return;
    RecipientListCtrl::Rows added;
    for (const RecipientEntry* entry : list->SelectedEntries()) {
        // The insert fails for an address already in this well, or met earlier in the same
        // selection, even when it differs in ASCII case. Each well has its own set, so one address
        // may stand in both To and Cc.
        if (!inWell_[index].insert(LowerAscii(entry->address)).second) continue;
        // The well gets a pointer to this copy, not to the contact, which goes when another book
        // is loaded. Appending to a deque leaves pointers to its elements valid; entries later
        // removed from a well stay in picked_ until the dialog ends.
        picked_.push_back(*entry);
        added.push_back(&picked_.back());
    }
    target->AppendRows(added);
    if (!added.empty()) target->EnsureVisible(target->GetItemCount() - 1);
}

void AddressBookDialog::RemoveSelectedFrom(int well) {
    const int index = WellIndex(well);
    RecipientListCtrl* source = Well(well);
    if (index < 0 || !source) return;
    // Forgetting the address as well lets the user copy the contact into this well again.
    for (const RecipientEntry* entry : source->TakeSelectedRows()) inWell_[index].erase(LowerAscii(entry->address));
}

RecipientLists AddressBookDialog::Wells() const {
    std::vector<RecipientEntry> lists[3];
    for (int i = 0; i < 3; ++i) {
        if (const RecipientListCtrl* well = Well(kWells[i])) {
            for (const RecipientEntry* entry : well->RowEntries()) lists[i].push_back(*entry);
        }
    }
    return RecipientLists{std::move(lists[0]), std::move(lists[1]), std::move(lists[2])};
}

std::optional<RecipientLists> RunAddressBook(wxWindow* parent, std::string& addressBookFile,
                                             const ChooseAddressBookFile& chooseFile) {
    std::string path = addressBookFile;
    if ((path.empty() || !FileExists(path)) && !chooseFile(parent, path)) return std::nullopt;
    AddressBookDialog dialog(parent, chooseFile);
    while (!dialog.LoadBook(path)) {
        if (!chooseFile(parent, path)) return std::nullopt;
    }
    addressBookFile = path;
    const int answer = dialog.ShowModal();
    addressBookFile = dialog.BookPath();
    if (answer != wxID_OK) return std::nullopt;
    return PickedRecipients(dialog.Wells());
}

}  // namespace quillpost
