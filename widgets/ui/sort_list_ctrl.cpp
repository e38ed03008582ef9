#include "widgets/ui/sort_list_ctrl.h"

#include <string>
#include <vector>

namespace quillpost {

wxIMPLEMENT_DYNAMIC_CLASS(SortListCtrl, wxListCtrl);

namespace {

// Cells compare on at most this many characters, as the list reads them.
constexpr size_t kCellCompareLength = 259;

struct SortContext {
    SortType type;
    bool ascending;
    const std::vector<std::string>* texts;
};

}  // namespace

SortListCtrl::SortListCtrl() { Init(); }

SortListCtrl::SortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style) {
    Init();
}

// The records go with the control; the rows that the base class destroys
// afterwards only hold their addresses and never read them.
SortListCtrl::~SortListCtrl() = default;

void SortListCtrl::Init() {
    columnTypes_.fill(SortType::Text);
    Bind(wxEVT_LIST_COL_CLICK, &SortListCtrl::OnColumnClick, this);
}

void SortListCtrl::SetColumnType(int column, SortType type) {
    if (column < 0 || column >= kTypedColumns) return;
    columnTypes_[static_cast<size_t>(column)] = type;
}

SortType SortListCtrl::ColumnType(int column) const {
    if (column < 0 || column >= kTypedColumns) return SortType::Text;
    return columnTypes_[static_cast<size_t>(column)];
}

long SortListCtrl::InsertItem(wxListItem& info) {
    auto record = std::make_unique<RowRecord>();
    if (info.GetMask() & wxLIST_MASK_DATA) record->value = info.GetData();
    info.SetData(record.get());
    const long row = wxListCtrl::InsertItem(info);
    if (row >= 0) records_.emplace(record.get(), std::move(record));
    return row;
}

long SortListCtrl::InsertItem(long index, const wxString& label) {
    wxListItem info;
    info.SetId(index);
    info.SetText(label);
    return InsertItem(info);
}

bool SortListCtrl::DeleteItem(long item) {
    if (item < 0 || item >= GetItemCount()) return false;
    const RowRecord* record = RecordOf(item);
    wxListCtrl::SetItemPtrData(item, 0);
    records_.erase(record);
    return wxListCtrl::DeleteItem(item);
}

bool SortListCtrl::DeleteAllItems() {
    for (long row = 0; row < GetItemCount(); ++row) wxListCtrl::SetItemPtrData(row, 0);
    records_.clear();
    return wxListCtrl::DeleteAllItems();
}

int SortListCtrl::GetSelectedItemCount() const {
    int count = 0;
    for (long row = -1; (row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;) {
        ++count;
    }
    return count;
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

SortListCtrl::RowRecord* SortListCtrl::RecordOf(long item) const {
    const auto* key = reinterpret_cast<const RowRecord*>(wxListCtrl::GetItemData(item));
    const auto found = records_.find(key);
    return found == records_.end() ? nullptr : found->second.get();
}

SortListCtrl::RowRecord* SortListCtrl::AttachRecord(long item, wxUIntPtr value) {
    auto record = std::make_unique<RowRecord>();
    record->value = value;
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
        texts[static_cast<size_t>(row)] =
            GetItemText(row, column).Left(kCellCompareLength).utf8_string();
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
}

void SortListCtrl::SortByClick(int column) {
    Sort(column, column == sortColumn_ ? !ascending_ : true);
}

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
    if (event.GetColumn() >= 0) SortByClick(event.GetColumn());
    event.Skip();
}

}  // namespace quillpost
