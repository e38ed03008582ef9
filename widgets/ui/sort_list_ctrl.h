#pragma once

#include <wx/listctrl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "widgets/sort_keys.h"

namespace quillpost {

class SortListAccessible;

// A report list that sorts its rows when a column heading is clicked: the first
// click on a column sorts ascending, each further click on it reverses.
// Each row carries a record owned by the control (its position during a sort
// and the caller's value), so rows must be inserted and deleted through the
// methods below, which hide the list's own.
//
// Each heading shows the sort arrow beside its label, whatever its alignment;
// the focused row is outlined only while the list has the keyboard focus.
// Assistive technology reads it as a table of rows and columns.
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

    // Cell texts change through these, so that assistive technology hears it;
    // a caller's value in the item goes into the row's record.
    bool SetItem(wxListItem& info);
    bool SetItem(long index, int column, const wxString& label, int imageId = -1);
    void SetItemText(long item, const wxString& text);

    // The caller's value of a row (0 when none was given).
    wxUIntPtr GetItemData(long item) const;
    bool SetItemData(long item, wxUIntPtr value);

    // Sorts every row by the column's cell texts; the selection follows its rows.
    void Sort(int column, bool ascending);
    // What a click on the column's heading does.
    void SortByClick(int column);

    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return ascending_; }

    // What stays the same for a row while rows move: 0 for no row.
    std::uintptr_t RowKey(long item) const;
    long RowOfKey(std::uintptr_t key) const;
    // The row with the keyboard focus mark, -1 for none.
    long FocusedRow() const;
    // The inner windows: the rows (which takes the keyboard focus) and the headings.
    wxWindow* RowsWindow() const;
    wxWindow* HeadingsWindow() const;

    // Where a heading's label and sort arrow go within its rectangle.
    struct HeadingLayout {
        wxString text;
        wxRect label;
        wxRect arrow;  // empty when the column is not the sort column
    };
    HeadingLayout LayoutHeading(int column, const wxRect& rect, wxDC& dc) const;

protected:
    long DoInsertColumn(long col, const wxListItem& info) override;

private:
    void Init();
    void AttachToInnerWindows();
    void OnPaintHeadings(wxPaintEvent& event);
    void OnRowsFocus(wxFocusEvent& event);
    void OnRowsFocusLost(wxFocusEvent& event);
    void OnRowStateChanged(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    RowRecord* RecordOf(long item) const;
    RowRecord* AttachRecord(long item, wxUIntPtr value);
    static int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr sortData);

    std::array<SortType, kTypedColumns> columnTypes_{};
    int sortColumn_ = -1;
    bool ascending_ = true;
    std::unordered_map<const RowRecord*, std::unique_ptr<RowRecord>> records_;
    // The row that had the focus mark when the list lost the keyboard focus.
    const RowRecord* focusedBeforeLeaving_ = nullptr;
    bool attached_ = false;
    std::unique_ptr<SortListAccessible> accessible_;

    wxDECLARE_DYNAMIC_CLASS(SortListCtrl);
};

}  // namespace quillpost
