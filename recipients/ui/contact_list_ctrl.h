#pragma once

#include <wx/listctrl.h>

#include <vector>

#include "recipients/recipient_entry.h"

namespace quillpost {

// The address book's contacts: a Name and an E-mail Address column, drawn
// on demand from its own rows (entries the owner keeps alive), so that fifty
// thousand contacts show, filter and select as fast as fifty.
//
// From XRC: <object class="wxListCtrl" subclass="ContactListCtrl"> with the
// style wxLC_REPORT|wxLC_VIRTUAL.
class ContactListCtrl : public wxListCtrl {
public:
    using Rows = std::vector<const RecipientEntry*>;

    ContactListCtrl();

    const Rows& RowEntries() const { return rows_; }
    // Shows these rows instead, nothing selected but the first (when there is one).
    void SetRows(Rows rows);
    // The selected rows' entries, from top to bottom.
    Rows SelectedEntries() const;

    wxString OnGetItemText(long item, long column) const override;

private:
    void AddColumns();

    Rows rows_;

    wxDECLARE_DYNAMIC_CLASS(ContactListCtrl);
};

}  // namespace quillpost
