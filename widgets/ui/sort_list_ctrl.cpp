#include "widgets/ui/sort_list_ctrl.h"

#include <wx/dcclient.h>
#include <wx/renderer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "widgets/ui/sort_list_accessible.h"

namespace quillpost {

// Registers the class for creation by its bare name, which is what a subclass="SortListCtrl"
// attribute in XRC relies on, together with the default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(SortListCtrl, wxListCtrl);

namespace {

// Cells compare on at most this many characters, as the list reads them.
constexpr size_t kCellCompareLength = 259;

// Travels through SortItems as one integer, so that the static CompareRows can reach what Sort
// prepared. It lives on Sort's stack, which is enough because SortItems finishes comparing before
// it returns.
struct SortContext {
    SortType type;
    bool ascending;
    // Indexed by RowRecord::position, the row number before the sort, not by where a row currently
    // stands.
    const std::vector<std::string>* texts;
};

}  // namespace

SortListCtrl::SortListCtrl() { Init(); }

SortListCtrl::SortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style) {
    Init();
    AttachToInnerWindows();
}

// The records go with the control; the rows that the base class destroys
// afterwards only hold their addresses and never read them. Nothing of ours
// is called while the base class takes the windows down.
SortListCtrl::~SortListCtrl() {
    Unbind(wxEVT_LIST_ITEM_SELECTED, &SortListCtrl::OnRowStateChanged, this);
    Unbind(wxEVT_LIST_ITEM_DESELECTED, &SortListCtrl::OnRowStateChanged, this);
    Unbind(wxEVT_LIST_ITEM_FOCUSED, &SortListCtrl::OnRowStateChanged, this);
    // The inner windows are children that the base destructor removes later, so they can still be
    // found here. Without the unbinding, a focus change during their removal could reach handlers
    // whose members are already gone.
    if (wxWindow* rows = RowsWindow(); rows && attached_) {
        rows->Unbind(wxEVT_SET_FOCUS, &SortListCtrl::OnRowsFocus, this);
        rows->Unbind(wxEVT_KILL_FOCUS, &SortListCtrl::OnRowsFocusLost, this);
    }
    if (wxWindow* headings = HeadingsWindow(); headings && attached_) {
        headings->Unbind(wxEVT_PAINT, &SortListCtrl::OnPaintHeadings, this);
    }
    // Released while the list is still whole, because the accessible object holds a reference to
    // it.
    accessible_.reset();
}

void SortListCtrl::Init() {
    columnTypes_.fill(SortType::Text);
    Bind(wxEVT_LIST_COL_CLICK, &SortListCtrl::OnColumnClick, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &SortListCtrl::OnRowStateChanged, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &SortListCtrl::OnRowStateChanged, this);
    Bind(wxEVT_LIST_ITEM_FOCUSED, &SortListCtrl::OnRowStateChanged, this);
}

// Made from a template, the list has its windows only once it is created;
// its columns come after that, so the first column is the moment.
long SortListCtrl::DoInsertColumn(long col, const wxListItem& info) {
    AttachToInnerWindows();
    return wxListCtrl::DoInsertColumn(col, info);
}

// Finds the inner window by comparing addresses, since only the child list offers it as a
// wxWindow. The result is null before the control is created and on platforms other than GTK, so
// callers must check it.
wxWindow* SortListCtrl::RowsWindow() const {
#ifdef __WXGTK__
    for (wxWindow* child : GetChildren()) {
        if (static_cast<void*>(child) == static_cast<void*>(m_mainWin)) return child;
    }
#endif
    return nullptr;
}

wxWindow* SortListCtrl::HeadingsWindow() const {
#ifdef __WXGTK__
    for (wxWindow* child : GetChildren()) {
        if (static_cast<void*>(child) == static_cast<void*>(m_headerWin)) return child;
    }
#endif
    return nullptr;
}

// May be called repeatedly: the first call that finds the rows window does the work and later ones
// return at once. A call that comes too early leaves attached_ false, so the next one tries again.
// Where there is no rows window, accessible_ stays null, which is why its uses are guarded.
void SortListCtrl::AttachToInnerWindows() {
    wxWindow* rows = RowsWindow();
    if (attached_ || !rows) return;
    attached_ = true;
    rows->Bind(wxEVT_SET_FOCUS, &SortListCtrl::OnRowsFocus, this);
    rows->Bind(wxEVT_KILL_FOCUS, &SortListCtrl::OnRowsFocusLost, this);
    // The generic headings draw the sort arrow where a right-aligned label goes;
    // they are drawn here instead.
    if (wxWindow* headings = HeadingsWindow()) headings->Bind(wxEVT_PAINT, &SortListCtrl::OnPaintHeadings, this);
    accessible_ = std::make_unique<SortListAccessible>(*this);
}

// Columns outside 0 to 99 are ignored here and read back as Text. A new type does not reorder
// anything until the next Sort.
void SortListCtrl::SetColumnType(int column, SortType type) {
    if (column < 0 || column >= kTypedColumns) return;
    columnTypes_[static_cast<size_t>(column)] = type;
}

SortType SortListCtrl::ColumnType(int column) const {
    if (column < 0 || column >= kTypedColumns) return SortType::Text;
    return columnTypes_[static_cast<size_t>(column)];
}

// Moves the caller's value into a new record and puts the record's address in its place as the
// item data. The record joins records_ only if the list accepted the row; otherwise it is freed on
// return.
long SortListCtrl::InsertItem(wxListItem& info) {
    auto record = std::make_unique<RowRecord>();
    if (info.GetMask() & wxLIST_MASK_DATA) record->value = info.GetData();
    info.SetData(record.get());
    const long row = wxListCtrl::InsertItem(info);
    if (row >= 0) records_.emplace(record.get(), std::move(record));
    if (row >= 0 && accessible_) accessible_->RowInserted(row);
    return row;
}

long SortListCtrl::InsertItem(long index, const wxString& label) {
    wxListItem info;
    info.SetId(index);
    info.SetText(label);
    return InsertItem(info);
}

// The key is read first because the accessible object needs it after the row is gone. The item
// data is cleared before the record is freed, so the row never holds the address of a dead record
// while the base class deletes it. A remembered focus on this row is dropped for the same reason.
bool SortListCtrl::DeleteItem(long item) {
    if (item < 0 || item >= GetItemCount()) return false;
    const RowRecord* record = RecordOf(item);
    const std::uintptr_t key = RowKey(item);
    if (record == focusedBeforeLeaving_) focusedBeforeLeaving_ = nullptr;
    wxListCtrl::SetItemPtrData(item, 0);
    records_.erase(record);
    const bool deleted = wxListCtrl::DeleteItem(item);
    if (deleted && accessible_) accessible_->RowDeleted(item, key);
    return deleted;
}

bool SortListCtrl::DeleteAllItems() {
    const long count = GetItemCount();
    for (long row = 0; row < count; ++row) wxListCtrl::SetItemPtrData(row, 0);
    records_.clear();
    focusedBeforeLeaving_ = nullptr;
    const bool deleted = wxListCtrl::DeleteAllItems();
    if (accessible_) accessible_->AllRowsDeleted(count);
    return deleted;
}

int SortListCtrl::GetSelectedItemCount() const {
    int count = 0;
    // Starting from -1 makes the search begin at row 0; each further search begins after the row
    // just found.
    for (long row = -1; (row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;) {
        ++count;
    }
    return count;
}

bool SortListCtrl::SetItem(wxListItem& info) {
    if (info.GetMask() & wxLIST_MASK_DATA) {
        if (!SetItemData(info.GetId(), info.GetData())) return false;
        // The value is already in the record. Leaving the data bit set would make the base class
        // overwrite the record's address with it, and the row would lose its record.
        info.SetMask(info.GetMask() & ~wxLIST_MASK_DATA);
    }
    const bool set = wxListCtrl::SetItem(info);
    if (set && (info.GetMask() & wxLIST_MASK_TEXT) && accessible_) {
        accessible_->TextChanged(info.GetId(), info.GetColumn());
    }
    return set;
}

bool SortListCtrl::SetItem(long index, int column, const wxString& label, int imageId) {
    const bool set = wxListCtrl::SetItem(index, column, label, imageId);
    if (set && accessible_) accessible_->TextChanged(index, column);
    return set;
}

void SortListCtrl::SetItemText(long item, const wxString& text) {
    wxListCtrl::SetItemText(item, text);
    if (accessible_) accessible_->TextChanged(item, 0);
}

wxUIntPtr SortListCtrl::GetItemData(long item) const {
    const RowRecord* record = RecordOf(item);
    return record ? record->value : 0;
}

bool SortListCtrl::SetItemData(long item, wxUIntPtr value) {
    if (item < 0 || item >= GetItemCount()) return false;
    if (RowRecord* record = RecordOf(item)) {
        record->value = value;
        return true;
    }
    return AttachRecord(item, value) != nullptr;
}

// The key is the record's address. It holds for the life of the row, because the map owns records
// through pointers and does not move them when it grows. A row without a record gives 0, just like
// a row that does not exist.
std::uintptr_t SortListCtrl::RowKey(long item) const {
    if (item < 0 || item >= GetItemCount()) return 0;
    return reinterpret_cast<std::uintptr_t>(RecordOf(item));
}

long SortListCtrl::RowOfKey(std::uintptr_t key) const {
    // The key is only looked up here, never dereferenced, so a key whose record is gone gives -1.
    if (!key || !records_.count(reinterpret_cast<const RowRecord*>(key))) return -1;
    // The list's search does not change it, though it is not declared so.
    return const_cast<SortListCtrl*>(this)->FindItem(-1, static_cast<wxUIntPtr>(key));
}

long SortListCtrl::FocusedRow() const { return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); }

// Treats the item data as a mere lookup key and returns only what records_ owns. Cleared data, or
// a value put there by someone else, therefore gives null instead of a bad pointer.
SortListCtrl::RowRecord* SortListCtrl::RecordOf(long item) const {
    const auto* key = reinterpret_cast<const RowRecord*>(wxListCtrl::GetItemData(item));
    const auto found = records_.find(key);
    return found == records_.end() ? nullptr : found->second.get();
}

SortListCtrl::RowRecord* SortListCtrl::AttachRecord(long item, wxUIntPtr value) {
    auto record = std::make_unique<RowRecord>();
    record->value = value;
    // The list must take the address before records_ takes the record; if it refuses, the record
    // is freed here and nothing else has changed.
    if (!wxListCtrl::SetItemPtrData(item, reinterpret_cast<wxUIntPtr>(record.get()))) {
        return nullptr;
    }
    RowRecord* raw = record.get();
    records_.emplace(raw, std::move(record));
    return raw;
}

void SortListCtrl::Sort(int column, bool ascending) {
    if (column < 0 || column >= GetColumnCount()) return;
    sortColumn_ = column;
    ascending_ = ascending;

    const long count = GetItemCount();
    std::vector<std::string> texts(static_cast<size_t>(count));
    std::vector<const RowRecord*> selected;
    for (long row = 0; row < count; ++row) {
        RowRecord* record = RecordOf(row);
        // A row that another caller inserted past our methods still gets a record.
        if (!record) record = AttachRecord(row, 0);
        if (!record) return;
        record->position = row;
        // Texts are read once, before the rows start moving.
        texts[static_cast<size_t>(row)] = GetItemText(row, column).Left(kCellCompareLength).utf8_string();
        if (GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) {
            selected.push_back(record);
        }
    }

    SortContext context{ColumnType(column), ascending, &texts};
    SortItems(&SortListCtrl::CompareRows, reinterpret_cast<wxIntPtr>(&context));
    ShowSortIndicator(column, ascending);

    // The list drops its selection when it sorts; put it back on the same rows.
    for (const RowRecord* record : selected) {
        const long row = FindItem(-1, reinterpret_cast<wxUIntPtr>(record));
        if (row >= 0) SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    if (accessible_) {
        accessible_->RowsReordered();
        accessible_->SelectionChanged();
        accessible_->FocusChanged();
    }
}

void SortListCtrl::SortByClick(int column) { Sort(column, column == sortColumn_ ? !ascending_ : true); }

// The list passes the item data of two rows, which are record addresses here, not row numbers.
int wxCALLBACK SortListCtrl::CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr sortData) {
    const auto& context = *reinterpret_cast<const SortContext*>(sortData);
    const auto* a = reinterpret_cast<const RowRecord*>(first);
    const auto* b = reinterpret_cast<const RowRecord*>(second);
    const auto& texts = *context.texts;
    const int result = CompareCells(context.type, texts[static_cast<size_t>(a->position)],
                                    texts[static_cast<size_t>(b->position)], context.ascending);
    if (result != 0) return result;
    // Equal cells keep their order, so repeated sorts do not shuffle them.
    return (a->position > b->position) - (a->position < b->position);
}

void SortListCtrl::OnColumnClick(wxListEvent& event) {
    // A negative column means the click hit no column's heading.
    if (event.GetColumn() >= 0) SortByClick(event.GetColumn());
    event.Skip();
}

void SortListCtrl::OnRowStateChanged(wxListEvent& event) {
    if (accessible_) {
        accessible_->SelectionChanged();
        accessible_->FocusChanged();
    }
    event.Skip();
}

// The list draws the focus mark whether it has the keyboard focus or not:
// the mark is taken off while the focus is elsewhere and put back on return.
void SortListCtrl::OnRowsFocusLost(wxFocusEvent& event) {
    const long row = FocusedRow();
    if (row >= 0) {
        // Kept as a record, not a row number, so the mark finds its row again even if the list is
        // sorted in the meantime.
        focusedBeforeLeaving_ = RecordOf(row);
        // The mask names only the focus state, so a selected row stays selected.
        SetItemState(row, 0, wxLIST_STATE_FOCUSED);
    }
    if (accessible_) accessible_->FocusChanged();
    event.Skip();
}

void SortListCtrl::OnRowsFocus(wxFocusEvent& event) {
    // A click that brought the focus may have marked a row already.
    if (focusedBeforeLeaving_ && FocusedRow() < 0) {
        const long row = FindItem(-1, reinterpret_cast<wxUIntPtr>(focusedBeforeLeaving_));
        if (row >= 0) SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    // Cleared even when nothing was restored, so an old row cannot regain the mark on a later
    // return.
    focusedBeforeLeaving_ = nullptr;
    if (accessible_) accessible_->FocusChanged();
    event.Skip();
}

// Works in the coordinates of rect and measures with the font set in dc. Take a margin of 4, a
// heading 100 wide at x 0 and a label 50 by 16 in the sort column: the arrow is 8 by 4.
// Left-aligned, the label starts at 4 and the arrow at 88. Right-aligned, the arrow starts at 34
// and the label at 46, ending at the margin at 96.
SortListCtrl::HeadingLayout SortListCtrl::LayoutHeading(int column, const wxRect& rect, wxDC& dc) const {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    GetColumn(column, item);
    const int margin = FromDIP(4);
    const wxSize text = dc.GetTextExtent(item.GetText());
    const bool right = item.GetAlign() == wxLIST_FORMAT_RIGHT;
    HeadingLayout layout;
    layout.text = item.GetText();
    int labelLeft = rect.x + margin;
    int labelRight = rect.GetRight() + 1 - margin;
    if (column == sortColumn_) {
        // Half as high as it is wide, and about half the text's height across.
        const int width = std::max(FromDIP(8), (text.y / 2 + 1) & ~1);
        const int height = width / 2;
        int x = 0;
        if (right) {
            // Just before the label, which keeps its place at the right edge.
            const int label = std::clamp(text.x, 0, std::max(0, rect.width - 3 * margin - width));
            x = std::max(rect.x + margin, labelRight - label - margin - width);
            labelLeft = x + width + margin;
        } else {
            x = std::max(rect.x + margin, rect.GetRight() + 1 - margin - width);
            labelRight = x - margin;
        }
        layout.arrow = wxRect(x, rect.y + (rect.height - height) / 2, width, height);
    }
    // Never negative, so a column too narrow for its label gets a label of width 0.
    const int room = std::max(0, labelRight - labelLeft);
    const int width = std::min(text.x, room);
    int x = labelLeft;
    if (right) x = labelRight - width;
    if (item.GetAlign() == wxLIST_FORMAT_CENTRE) x = labelLeft + (room - width) / 2;
    layout.label = wxRect(x, rect.y + (rect.height - text.y) / 2, width, text.y);
    return layout;
}

// Bound only where the list is wxWidgets' generic one, which scrolls itself.
void SortListCtrl::OnPaintHeadings(wxPaintEvent&) {
#ifdef __WXGTK__
    wxWindow* headings = HeadingsWindow();
    if (!headings) return;
    wxPaintDC dc(headings);
    // Headings move with the rows when the list scrolls sideways.
    int pixelsPerUnit = 0, viewStart = 0;
    GetScrollPixelsPerUnit(&pixelsPerUnit, nullptr);
    GetViewStart(&viewStart, nullptr);
    int originX = 0, originY = 0;
    dc.GetDeviceOrigin(&originX, &originY);
    dc.SetDeviceOrigin(originX - viewStart * pixelsPerUnit, originY);
    dc.SetFont(headings->GetFont());
    dc.SetTextForeground(headings->GetForegroundColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    const int height = headings->GetClientSize().y;
    const int right = headings->GetClientSize().x + viewStart * pixelsPerUnit;
    wxRendererNative& renderer = wxRendererNative::Get();
    int x = 0;
    for (int order = 0; order < GetColumnCount() && x < right; ++order) {
        const int column = GetColumnIndexFromOrder(order);
        const wxRect rect(x, 0, GetColumnWidth(column), height);
        int flags = IsEnabled() ? 0 : static_cast<int>(wxCONTROL_DISABLED);
        if (order == 0) flags |= wxCONTROL_SPECIAL;  // the first heading
        renderer.DrawHeaderButton(headings, dc, rect, flags);
        const HeadingLayout layout = LayoutHeading(column, rect, dc);
        wxDCClipper clip(dc, rect);
        const wxString label = wxControl::Ellipsize(layout.text, dc, wxELLIPSIZE_END, layout.label.width + 1);
        dc.DrawText(label, layout.label.GetTopLeft());
        if (!layout.arrow.IsEmpty()) {
            const wxRect& a = layout.arrow;
            // Up for ascending, as the toolkit's own lists show it.
            const wxPoint up[] = {{a.x, a.GetBottom()}, {a.x + a.width / 2, a.y}, {a.GetRight(), a.GetBottom()}};
            const wxPoint down[] = {{a.x, a.y}, {a.GetRight(), a.y}, {a.x + a.width / 2, a.GetBottom()}};
            dc.SetPen(wxPen(headings->GetForegroundColour()));
            dc.SetBrush(wxBrush(headings->GetForegroundColour()));
            dc.DrawPolygon(3, ascending_ ? up : down);
        }
        x += rect.width;
    }
    // What is left right of the last column is one empty heading.
    if (x < right)
        renderer.DrawHeaderButton(headings, dc, wxRect(x, 0, right - x, height),
                                  static_cast<int>(static_cast<unsigned>(wxCONTROL_DIRTY)));
#endif
}

}  // namespace quillpost
