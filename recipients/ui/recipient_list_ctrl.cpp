#include "recipients/ui/recipient_list_ctrl.h"

#include <wx/button.h>

#include <algorithm>

namespace quillpost {

wxIMPLEMENT_DYNAMIC_CLASS(RecipientListCtrl, wxListCtrl);

RecipientListCtrl::RecipientListCtrl() { Init(); }

RecipientListCtrl::RecipientListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxBORDER_SUNKEN) {
    Init();
}

// Only binds: from XRC the window itself is created after this.
void RecipientListCtrl::Init() {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        FitColumn();
        event.Skip();
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
            if (!rows_.empty()) SelectRows(0, static_cast<long>(rows_.size()) - 1);
            // Without Skip the key goes no further, so the control's own key handling doesn't see
            // Ctrl+A, even when the list is empty.
            return;
        }
        event.Skip();
    });
}

// The one column fills the list, so that a click anywhere on a row hits it.
void RecipientListCtrl::FitColumn() {
    // After the default constructor there is no native window until Create runs, and the column
    // calls need one.
    if (!GetHandle()) return;
    if (GetColumnCount() == 0) AppendColumn(wxEmptyString);
    SetColumnWidth(0, std::max(GetClientSize().x, 1));
}

void RecipientListCtrl::AppendRows(const Rows& rows) {
    if (rows.empty()) return;
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    RowsChanged();
}

RecipientListCtrl::Rows RecipientListCtrl::TakeSelectedRows() {
    const std::vector<long> selected = SelectedRows();
    Rows taken;
    if (selected.empty()) return taken;
    taken.reserve(selected.size());
    std::vector<bool> isSelected(rows_.size(), false);
    for (const long row : selected) {
        isSelected[static_cast<size_t>(row)] = true;
        taken.push_back(rows_[static_cast<size_t>(row)]);
    }
    size_t kept = 0;
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (!isSelected[row]) rows_[kept++] = rows_[row];
    }
    rows_.resize(kept);
    // The selection sticks to indices, not entries, so it is cleared while the old count still
    // stands; the range then covers the whole list and takes the single-call path.
    SelectRows(0, GetItemCount() - 1, false);
    RowsChanged();
    // The row that followed the first one taken keeps the keyboard's place.
    if (!rows_.empty()) {
        // Taking rows 1 and 3 of five leaves three: the focus goes to min(1, 2) = 1, formerly row
        // 2.
        const long focus = std::min(selected.front(), static_cast<long>(rows_.size()) - 1);
        SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    return taken;
}

std::vector<long> RecipientListCtrl::SelectedRows() const {
    std::vector<long> selected;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        selected.push_back(row);
    }
    return selected;
}

void RecipientListCtrl::SelectRows(long first, long last, bool select) {
    if (first > last || first < 0) return;
    if (first == 0 && last == GetItemCount() - 1) {
        // Item -1 is every row at once, without a step per row.
        SetItemState(-1, select ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        return;
    }
    for (long row = first; row <= last; ++row)
        SetItemState(row, select ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

void RecipientListCtrl::RowsChanged() {
    FitColumn();
    SetItemCount(static_cast<long>(rows_.size()));
    Refresh();
}

wxString RecipientListCtrl::OnGetItemText(long item, long) const {
    if (item < 0 || static_cast<size_t>(item) >= rows_.size()) return wxEmptyString;
    return wxString::FromUTF8(DisplayText(*rows_[static_cast<size_t>(item)]));
}

void LeaveAltCToCc(wxWindow& dialog) {
#ifdef __WXGTK__
    // Markup is set on the button's own label, so the stock text stays but loses its underline.
    if (auto* cancel = wxDynamicCast(dialog.FindWindow(wxID_CANCEL), wxButton)) cancel->SetLabelMarkup("Cancel");
#else
    (void)dialog;
#endif
}

}  // namespace quillpost
