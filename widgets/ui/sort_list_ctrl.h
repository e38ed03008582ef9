#pragma once

#include <wx/listctrl.h>

#include <array>
#include <memory>
#include <unordered_map>

#include "widgets/sort_keys.h"

namespace quillpost {

// A report list that sorts its rows when a column heading is clicked: the first
// click on a column sorts ascending, each further click on it reverses.
// Each row carries a record owned by the control (its position during a sort
// and the caller's value), so rows must be inserted and deleted through the
// methods below, which hide the list's own.
//
// From XRC: <object class="wxListCtrl" name="1009" subclass="SortListCtrl">.
class SortListCtrl : public wxListCtrl {
public:
    static constexpr int kTypedColumns = 100;

    struct RowRecord {
        long position = 0;
        wxUIntPtr value = 0;
    };

    SortListCtrl();  // two-step creation, as XRC does it
    SortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~SortListCtrl() override;

    // Columns 100 and above cannot be typed and always sort as text.
    void SetColumnType(int column, SortType type);
    SortType ColumnType(int column) const;

    // The caller's value is kept when the mask carries wxLIST_MASK_DATA.
    long InsertItem(wxListItem& info);
    long InsertItem(long index, const wxString& label);
    bool DeleteItem(long item);
    bool DeleteAllItems();

    // Counted row by row: the list's own count can miss rows deleted while selected.
    int GetSelectedItemCount() const;

    // The caller's value of a row (0 when none was given).
    wxUIntPtr GetItemData(long item) const;
    bool SetItemData(long item, wxUIntPtr value);

    // Sorts every row by the column's cell texts; the selection follows its rows.
    void Sort(int column, bool ascending);
    // What a click on the column's heading does.
    void SortByClick(int column);

    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return ascending_; }

private:
    void Init();
    void OnColumnClick(wxListEvent& event);
    RowRecord* RecordOf(long item) const;
    RowRecord* AttachRecord(long item, wxUIntPtr value);
    static int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr sortData);

    std::array<SortType, kTypedColumns> columnTypes_{};
    int sortColumn_ = -1;
    bool ascending_ = true;
    std::unordered_map<const RowRecord*, std::unique_ptr<RowRecord>> records_;

    wxDECLARE_DYNAMIC_CLASS(SortListCtrl);
};

}  // namespace quillpost
