#pragma once

#include <wx/listctrl.h>

#include <vector>

#include "recipients/recipient_entry.h"

namespace quillpost {

// A list of recipients that looks and behaves like a list box with extended
// selection (one column, no heading; click, Shift, Ctrl and Ctrl+A select),
// drawn from its own row vector on demand, so that a hundred thousand rows
// cost no more than ten. The rows refer to entries that the owner keeps alive.
//
// From XRC: <object class="wxListCtrl" subclass="RecipientListCtrl"> with the
// style wxLC_REPORT|wxLC_VIRTUAL|wxLC_NO_HEADER.
class RecipientListCtrl : public wxListCtrl {
public:
    using Rows = std::vector<const RecipientEntry*>;

    RecipientListCtrl();  // two-step creation, as XRC does it
    RecipientListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);

    const Rows& RowEntries() const { return rows_; }
    // Appends rows at the end, leaving the selection as it is.
    void AppendRows(const Rows& rows);
    // Removes the selected rows and returns them from top to bottom; nothing
    // is selected afterwards.
    Rows TakeSelectedRows();
    std::vector<long> SelectedRows() const;
    void SelectRows(long first, long last, bool select = true);

    wxString OnGetItemText(long item, long column) const override;

private:
    void Init();
    void RowsChanged();
    void FitColumn();

    Rows rows_;

    wxDECLARE_DYNAMIC_CLASS(RecipientListCtrl);
};

// The windows with To, Cc and Bcc lists give Alt+C to their Cc button: GTK's
// stock "_Cancel" gives it up (Escape still cancels; Windows' has no Alt key).
void LeaveAltCToCc(wxWindow& dialog);

}  // namespace quillpost
