#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

typedef struct _AtkObject AtkObject;

namespace quillpost {

class SortListCtrl;

// What assistive technology (through ATK and AT-SPI) learns of a SortListCtrl,
// which draws its rows itself: a table with its column headings, a cell for
// each text, the selected rows, the focused row, and events when rows come,
// go or move and when the selection or the focus changes.
class SortListAccessible {
public:
    // Becomes the accessible object of the list's rows window.
    explicit SortListAccessible(SortListCtrl& list);
    ~SortListAccessible();
    SortListAccessible(const SortListAccessible&) = delete;
    SortListAccessible& operator=(const SortListAccessible&) = delete;

    // Told by the list after each change.
    void RowInserted(long row);
    void RowDeleted(long row, std::uintptr_t key);
    void AllRowsDeleted(long count);
    void RowsReordered();
    void TextChanged(long row, int column);
    void SelectionChanged();
    void FocusChanged();

    SortListCtrl& List() const { return list_; }
    AtkObject* Object() const { return accessible_; }
    // The cell object of a row and column, made on first use; not a new reference.
    AtkObject* Cell(long row, int column);
    AtkObject* Heading(int column);

private:
    void DropCell(std::map<std::pair<std::uintptr_t, int>, AtkObject*>::iterator cell, long row);

    SortListCtrl& list_;
    AtkObject* accessible_ = nullptr;
    std::map<std::pair<std::uintptr_t, int>, AtkObject*> cells_;
    std::map<int, AtkObject*> headings_;
    std::set<std::uintptr_t> selected_;
    std::uintptr_t focused_ = 0;
};

}  // namespace quillpost
