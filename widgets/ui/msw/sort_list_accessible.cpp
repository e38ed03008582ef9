#include "widgets/ui/sort_list_accessible.h"

#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost {

// Windows' own list view tells Active Accessibility its rows, columns and
// selection, with their events: nothing is added to it.
SortListAccessible::SortListAccessible(SortListCtrl& list) : list_(list) {}
SortListAccessible::~SortListAccessible() = default;

void SortListAccessible::RowInserted(long) {}
void SortListAccessible::RowDeleted(long, std::uintptr_t) {}
void SortListAccessible::AllRowsDeleted(long) {}
void SortListAccessible::RowsReordered() {}
void SortListAccessible::TextChanged(long, int) {}
void SortListAccessible::SelectionChanged() {}
void SortListAccessible::FocusChanged() {}
AtkObject* SortListAccessible::Cell(long, int) { return nullptr; }
AtkObject* SortListAccessible::Heading(int) { return nullptr; }

}  // namespace quillpost
