#pragma once

#include <wx/dialog.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "recipients/recipient_entry.h"

namespace quillpost {

class ContactListCtrl;
class RecipientListCtrl;

// Asks the user for a vCard file; false when cancelled. The path holds the
// file offered at first and the choice afterwards.
using ChooseAddressBookFile = std::function<bool(wxWindow* owner, std::string& path)>;

// The address book's pick window: the contacts of a vCard file with a search
// box, and the To, Cc and Bcc wells that the buttons (or a double click, for
// To) copy the selected contacts into. Delete or a double click in a well
// takes its selected entries out again. After OK, Wells() is what they hold.
class AddressBookDialog : public wxDialog {
public:
    enum Id : int {
        kIdFile = 1201,
        kIdChangeFile = 1202,
        kIdSearch = 1203,
        kIdContacts = 1204,
        kIdToButton = 1205,
        kIdCcButton = 1206,
        kIdBccButton = 1207,
        kIdToWell = 1208,
        kIdCcWell = 1209,
        kIdBccWell = 1210,
    };

    AddressBookDialog(wxWindow* parent, ChooseAddressBookFile chooseFile);
    ~AddressBookDialog() override;

    // Reads the file and shows its contacts in place of those shown; the
    // wells keep what they hold. A file that cannot be read is reported and
    // changes nothing.
    bool LoadBook(const std::string& path);
    const std::string& BookPath() const { return path_; }

    // The buttons' copies: the selected contacts, top to bottom, to the end
    // of the well, leaving out those whose address the well already holds.
    void CopySelectedTo(int well);
    void RemoveSelectedFrom(int well);

    ContactListCtrl* Contacts() const;
    RecipientListCtrl* Well(int id) const;
    // The wells' entries, each in its order.
    RecipientLists Wells() const;

private:
    void BindCommands();
    void ShowMatches();
    void OnChangeFile();

    ChooseAddressBookFile chooseFile_;
    std::string path_;
    std::vector<RecipientEntry> contacts_;
    std::deque<RecipientEntry> picked_;  // a deque: the wells point into it
    std::unordered_set<std::string> inWell_[3];
};

// The composer's address book command. The vCard file is the one remembered
// (addressBookFile), or, the first time or when it has gone, one the user
// chooses; a file that cannot be read is reported and another can be chosen.
// addressBookFile then names the file read last. Returns the lists for the
// merge, entries without an at sign after the first character dropped; none
// when the user cancels.
std::optional<RecipientLists> RunAddressBook(wxWindow* parent, std::string& addressBookFile,
                                             const ChooseAddressBookFile& chooseFile);

}  // namespace quillpost
