/*
 * Shows contacts in a virtual list: the control keeps only pointers to entries, and the base class
 * asks OnGetItemText for the cells it draws. SetRows swaps the pointers and the item count
 * together, and SelectedEntries turns selected row numbers back into entries.
 */
#include "recipients/ui/contact_list_ctrl.h"

#include <algorithm>

namespace quillpost {

wxIMPLEMENT_DYNAMIC_CLASS(ContactListCtrl, wxListCtrl);

ContactListCtrl::ContactListCtrl() {
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
            // Item -1 stands for all rows, which spares a call for each one.
            if (!rows_.empty()) SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return;
        }
        event.Skip();
    });
}

// The columns share the width; the address column takes what the name leaves.
void ContactListCtrl::AddColumns() {
    if (GetColumnCount() != 0) return;
    // The second width is a subtraction, so rounding loses no pixel: 400 splits into 180 and 220.
    const int width = std::max(GetClientSize().x, 100);
    AppendColumn("Name", wxLIST_FORMAT_LEFT, width * 9 / 20);
    AppendColumn("E-mail Address", wxLIST_FORMAT_LEFT, width - width * 9 / 20);
}

void ContactListCtrl::SetRows(Rows rows) {
    AddColumns();
    // A virtual list remembers its selection by row number, so without this the old selection
    // would fall on whatever contacts now stand in those rows.
    if (GetItemCount() > 0) SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    rows_ = std::move(rows);
    SetItemCount(static_cast<long>(rows_.size()));
    if (!rows_.empty()) {
        SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(0);
    }
    Refresh();
}

ContactListCtrl::Rows ContactListCtrl::SelectedEntries() const {
    Rows selected;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (static_cast<size_t>(row) < rows_.size()) selected.push_back(rows_[static_cast<size_t>(row)]);
    }
    return selected;
}

wxString ContactListCtrl::OnGetItemText(long item, long column) const {
    // Guards against a row number that no longer fits rows_.
    if (item < 0 || static_cast<size_t>(item) >= rows_.size()) return wxEmptyString;
    const RecipientEntry& entry = *rows_[static_cast<size_t>(item)];
    return wxString::FromUTF8(column == 0 ? entry.name : entry.address);
}

}  // namespace quillpost
