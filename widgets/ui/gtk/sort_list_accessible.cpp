#include "widgets/ui/sort_list_accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <vector>

#include "widgets/ui/gtk/own_accessible.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace {

using quillpost::SortListAccessible;
using quillpost::SortListCtrl;

}  // namespace

// The list: a widget accessible that is also a table and a selection.
struct QuillpostListAccessible {
    // Must stay the first member, because GObject casts between this struct and its parent type.
    GtkWidgetAccessible parent;
    // Not owned; null before the constructor sets it and after the destructor has run.
    SortListAccessible* owner;
};
struct QuillpostListAccessibleClass {
    GtkWidgetAccessibleClass parentClass;
};

// One cell, or one column heading (row key 0), known by its row's key so that
// it stays the same object while rows move.
struct QuillpostListCell {
    AtkObject parent;
    // Not owned; cleared when the row is deleted or the list goes, which makes the cell answer as
    // defunct.
    SortListAccessible* owner;
    std::uintptr_t key;
    int column;
    // The text last returned by GetCellName. ATK callers don't free a name, so the cell has to
    // keep it.
    gchar* name;
};
struct QuillpostListCellClass {
    AtkObjectClass parentClass;
};

static void quillpost_list_accessible_table_init(AtkTableIface* iface);
static void quillpost_list_accessible_selection_init(AtkSelectionIface* iface);
static void quillpost_list_accessible_component_init(AtkComponentIface* iface);
static void quillpost_list_cell_table_cell_init(AtkTableCellIface* iface);
static void quillpost_list_cell_component_init(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuillpostListAccessible, quillpost_list_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, quillpost_list_accessible_table_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, quillpost_list_accessible_selection_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, quillpost_list_accessible_component_init))

G_DEFINE_TYPE_WITH_CODE(QuillpostListCell, quillpost_list_cell, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL, quillpost_list_cell_table_cell_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, quillpost_list_cell_component_init))

namespace {

SortListAccessible* OwnerOf(gpointer table) { return reinterpret_cast<QuillpostListAccessible*>(table)->owner; }
QuillpostListCell* CellOf(gpointer cell) { return reinterpret_cast<QuillpostListCell*>(cell); }

SortListCtrl* ListOf(gpointer table) {
    SortListAccessible* owner = OwnerOf(table);
    return owner ? &owner->List() : nullptr;
}

// With no list the counts are 0, so the range checks built on them refuse any row or column.
long RowCount(const SortListCtrl* list) { return list ? list->GetItemCount() : 0; }
int ColumnCount(const SortListCtrl* list) { return list ? list->GetColumnCount() : 0; }

bool IsRowSelected(const SortListCtrl& list, long row) {
    return (list.GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) != 0;
}

std::vector<long> SelectedRows(const SortListCtrl& list) {
    std::vector<long> rows;
    // Starting from -1 makes the search begin at row 0; it ends when GetNextItem returns -1. The
    // rows come out in ascending order.
    for (long row = -1; (row = list.GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;) {
        rows.push_back(row);
    }
    return rows;
}

void SelectRow(SortListCtrl& list, long row, bool selected) {
    if (row < 0 || row >= list.GetItemCount()) return;
    // The state mask names only the selected bit, so the row's focus mark stays as it is.
    list.SetItemState(row, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

bool ListHasFocus(const SortListCtrl& list) {
    // The keyboard focus lies with the inner window that draws the rows, so that window is asked
    // and not the list.
    const wxWindow* rows = list.RowsWindow();
    return rows && rows->HasFocus();
}

// ---- the table ----

gint GetNChildren(AtkObject* table) {
    const SortListCtrl* list = ListOf(table);
    // Headings are not counted as children; they are reached through the column header calls.
    return static_cast<gint>(RowCount(list) * ColumnCount(list));
}

AtkObject* RefChild(AtkObject* table, gint index) {
    const SortListCtrl* list = ListOf(table);
    const int columns = ColumnCount(list);
    if (index < 0 || columns == 0 || index >= GetNChildren(table)) return nullptr;
    // With 3 columns, child 7 is row 2, column 1. GetIndexAt does the reverse: 2 * 3 + 1 = 7.
    AtkObject* cell = OwnerOf(table)->Cell(index / columns, index % columns);
    // The caller receives a reference of its own; the one held by the SortListAccessible stays.
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

AtkStateSet* RefTableStateSet(AtkObject* table) {
    AtkStateSet* states = ATK_OBJECT_CLASS(quillpost_list_accessible_parent_class)->ref_state_set(table);
    if (const SortListCtrl* list = ListOf(table)) {
        if (!list->HasFlag(wxLC_SINGLE_SEL)) atk_state_set_add_state(states, ATK_STATE_MULTISELECTABLE);
        // Tells clients that the cells are made on demand, and that focus within the table is
        // reported by active-descendant-changed, which FocusChanged emits.
        atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
    }
    return states;
}

AtkObject* RefAt(AtkTable* table, gint row, gint column) {
    const SortListCtrl* list = ListOf(table);
    if (row < 0 || column < 0 || row >= RowCount(list) || column >= ColumnCount(list)) return nullptr;
    AtkObject* cell = OwnerOf(table)->Cell(row, column);
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

gint GetIndexAt(AtkTable* table, gint row, gint column) {
    const SortListCtrl* list = ListOf(table);
    if (row < 0 || column < 0 || row >= RowCount(list) || column >= ColumnCount(list)) return -1;
    return row * ColumnCount(list) + column;
}

gint GetColumnAtIndex(AtkTable* table, gint index) {
    const int columns = ColumnCount(ListOf(table));
    return columns > 0 && index >= 0 ? index % columns : -1;
}

gint GetRowAtIndex(AtkTable* table, gint index) {
    const int columns = ColumnCount(ListOf(table));
    // The index has no upper check here, so one past the end gives a row past the end;
    // AddRowSelection and IsRowSelectedAt check the row themselves.
    return columns > 0 && index >= 0 ? index / columns : -1;
}

gint GetNColumns(AtkTable* table) { return ColumnCount(ListOf(table)); }
gint GetNRows(AtkTable* table) { return static_cast<gint>(RowCount(ListOf(table))); }

AtkObject* GetColumnHeader(AtkTable* table, gint column) {
    const SortListCtrl* list = ListOf(table);
    if (column < 0 || column >= ColumnCount(list)) return nullptr;
    // Returned without a reference for the caller, as ATK expects of this call, unlike RefAt.
    return OwnerOf(table)->Heading(column);
}

const gchar* GetColumnDescription(AtkTable* table, gint column) {
    AtkObject* heading = GetColumnHeader(table, column);
    // The string belongs to the heading and lasts only until its name is asked for again.
    return heading ? atk_object_get_name(heading) : nullptr;
}

gint GetSelectedRows(AtkTable* table, gint** selected) {
    const SortListCtrl* list = ListOf(table);
    const std::vector<long> rows = list ? SelectedRows(*list) : std::vector<long>();
    // GetSelectionCount passes null because it needs only the number. Otherwise the caller gets an
    // array to free with g_free, or null when nothing is selected.
    if (selected) {
        *selected = rows.empty() ? nullptr : g_new(gint, rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) (*selected)[i] = static_cast<gint>(rows[i]);
    }
    return static_cast<gint>(rows.size());
}

gint GetSelectedColumns(AtkTable*, gint** selected) {
    // Selection works by rows, so no column is ever reported as selected.
    if (selected) *selected = nullptr;
    return 0;
}

gboolean IsRowSelectedAt(AtkTable* table, gint row) {
    const SortListCtrl* list = ListOf(table);
    return list && row >= 0 && row < RowCount(list) && IsRowSelected(*list, row);
}

gboolean IsSelectedAt(AtkTable* table, gint row, gint column) {
    return column >= 0 && column < ColumnCount(ListOf(table)) && IsRowSelectedAt(table, row);
}

gboolean AddRowSelection(AtkTable* table, gint row) {
    SortListCtrl* list = ListOf(table);
    if (!list || row < 0 || row >= RowCount(list)) return FALSE;
    SelectRow(*list, row, true);
    return TRUE;
}

gboolean RemoveRowSelection(AtkTable* table, gint row) {
    SortListCtrl* list = ListOf(table);
    if (!list || row < 0 || row >= RowCount(list)) return FALSE;
    SelectRow(*list, row, false);
    return TRUE;
}

// ---- the selection: as in GTK's own tree views, one child per selected row, its first cell ----

gboolean AddSelection(AtkSelection* table, gint index) {
    // Here the index is that of a child, and any cell of a row selects the row. In RefSelection
    // and RemoveSelection it counts through the selected rows instead.
    return AddRowSelection(ATK_TABLE(table), GetRowAtIndex(ATK_TABLE(table), index));
}

gboolean ClearSelection(AtkSelection* table) {
    SortListCtrl* list = ListOf(table);
    if (!list) return FALSE;
    // The selected rows are collected before the first one is cleared, so changing the selection
    // doesn't disturb the search for it.
    for (const long row : SelectedRows(*list)) SelectRow(*list, row, false);
    return TRUE;
}

AtkObject* RefSelection(AtkSelection* table, gint index) {
    const SortListCtrl* list = ListOf(table);
    if (!list || index < 0) return nullptr;
    const std::vector<long> rows = SelectedRows(*list);
    if (static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    // With rows 2 and 5 selected, index 1 gives the first cell of row 5.
    return RefAt(ATK_TABLE(table), static_cast<gint>(rows[static_cast<std::size_t>(index)]), 0);
}

gint GetSelectionCount(AtkSelection* table) { return GetSelectedRows(ATK_TABLE(table), nullptr); }

gboolean IsChildSelected(AtkSelection* table, gint index) {
    return IsRowSelectedAt(ATK_TABLE(table), GetRowAtIndex(ATK_TABLE(table), index));
}

gboolean RemoveSelection(AtkSelection* table, gint index) {
    SortListCtrl* list = ListOf(table);
    if (!list || index < 0) return FALSE;
    const std::vector<long> rows = SelectedRows(*list);
    if (static_cast<std::size_t>(index) >= rows.size()) return FALSE;
    SelectRow(*list, rows[static_cast<std::size_t>(index)], false);
    return TRUE;
}

gboolean SelectAllSelection(AtkSelection* table) {
    SortListCtrl* list = ListOf(table);
    // A list limited to one selected row cannot have them all selected.
    if (!list || list->HasFlag(wxLC_SINGLE_SEL)) return FALSE;
    for (long row = 0; row < list->GetItemCount(); ++row) SelectRow(*list, row, true);
    return TRUE;
}

// ---- a cell ----

bool IsHeading(const QuillpostListCell* cell) { return cell->key == 0; }

// The cell's row now, -1 when the row or the list is gone.
long RowOf(const QuillpostListCell* cell) {
    // Headings give -1 as well, so they have no index in the table and no cell position.
    if (!cell->owner || IsHeading(cell)) return -1;
    return cell->owner->List().RowOfKey(cell->key);
}

const gchar* GetCellName(AtkObject* object) {
    QuillpostListCell* cell = CellOf(object);
    // Without its owner the cell can't read the list any more and keeps the last name it gave, or
    // null if it was never asked.
    if (!cell->owner) return cell->name;
    const SortListCtrl& list = cell->owner->List();
    wxString text;
    if (IsHeading(cell)) {
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        if (list.GetColumn(cell->column, heading)) text = heading.GetText();
    } else if (const long row = RowOf(cell); row >= 0) {
        text = list.GetItemText(row, cell->column);
    }
    // Each call replaces the stored text, so a pointer returned earlier is no longer valid. A row
    // that is gone gives an empty name.
    g_free(cell->name);
    cell->name = g_strdup(text.utf8_str());
    return cell->name;
}

AtkObject* GetCellParent(AtkObject* object) {
    QuillpostListCell* cell = CellOf(object);
    return cell->owner ? cell->owner->Object() : nullptr;
}

gint GetCellIndexInParent(AtkObject* object) {
    QuillpostListCell* cell = CellOf(object);
    const long row = RowOf(cell);
    if (row < 0) return -1;
    // Computed from the row's present position, so it stays right after sorting without any update
    // to the cell.
    return static_cast<gint>(row * cell->owner->List().GetColumnCount() + cell->column);
}

// Where the cell or heading is on the screen; empty when it is gone.
wxRect ScreenRectOf(const QuillpostListCell* cell) {
    if (!cell->owner) return {};
    SortListCtrl& list = cell->owner->List();
    if (IsHeading(cell)) {
        wxWindow* headings = list.HeadingsWindow();
        if (!headings) return {};
        int x = 0;
        // Columns can be dragged into another order, so the widths are added up in display order
        // until this column is reached.
        for (int order = 0; order < list.GetColumnCount(); ++order) {
            const int column = list.GetColumnIndexFromOrder(order);
            if (column == cell->column) break;
            x += list.GetColumnWidth(column);
        }
        int pixelsPerUnit = 0, viewStart = 0;
        list.GetScrollPixelsPerUnit(&pixelsPerUnit, nullptr);
        list.GetViewStart(&viewStart, nullptr);
        // With 100 and 50 pixels of columns before it, a heading starts at 150; scrolled sideways
        // by 2 units of 10 pixels, it appears at 130.
        return wxRect(headings->ClientToScreen(wxPoint(x - viewStart * pixelsPerUnit, 0)),
                      wxSize(list.GetColumnWidth(cell->column), headings->GetClientSize().y));
    }
    wxRect rect;
    const long row = RowOf(cell);
    if (row < 0 || !list.GetSubItemRect(row, cell->column, rect)) return {};
    // GetSubItemRect answers in the list's own coordinates, so the list and not the rows window
    // converts them.
    return wxRect(list.ClientToScreen(rect.GetTopLeft()), rect.GetSize());
}

// The part of the screen where the rows are seen.
wxRect RowsOnScreen(const SortListCtrl& list) {
    const wxWindow* rows = list.RowsWindow();
    // Without a rows window the rectangle is empty and nothing intersects it.
    return rows ? wxRect(rows->ClientToScreen(wxPoint(0, 0)), rows->GetClientSize()) : wxRect();
}

AtkStateSet* RefCellStateSet(AtkObject* object) {
    AtkStateSet* states = atk_state_set_new();
    QuillpostListCell* cell = CellOf(object);
    if (!cell->owner || (!IsHeading(cell) && RowOf(cell) < 0)) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    const SortListCtrl& list = cell->owner->List();
    for (const AtkStateType state :
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_TRANSIENT, ATK_STATE_SINGLE_LINE}) {
        atk_state_set_add_state(states, state);
    }
    if (IsHeading(cell)) {
        if (list.IsShownOnScreen()) atk_state_set_add_state(states, ATK_STATE_SHOWING);
        return states;
    }
    // Rows scrolled out of view are not showing.
    if (list.IsShownOnScreen() && ScreenRectOf(cell).Intersects(RowsOnScreen(list))) {
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    const long row = RowOf(cell);
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (IsRowSelected(list, row)) atk_state_set_add_state(states, ATK_STATE_SELECTED);
    if (cell->column == 0 && row == list.FocusedRow() && ListHasFocus(list)) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

gboolean GetCellPosition(AtkTableCell* object, gint* row, gint* column) {
    QuillpostListCell* cell = CellOf(object);
    const long at = RowOf(cell);
    // Fails for headings as well as for rows that are gone. The caller may pass null for a value
    // it doesn't want.
    if (at < 0) return FALSE;
    if (row) *row = static_cast<gint>(at);
    if (column) *column = cell->column;
    return TRUE;
}

// No cell is merged with another; the same function answers for rows and columns.
gint GetCellSpan(AtkTableCell*) { return 1; }

GPtrArray* GetCellColumnHeaders(AtkTableCell* object) {
    // The array drops a reference for each entry when it is freed, so each heading added needs one
    // of its own.
    GPtrArray* headings = g_ptr_array_new_with_free_func(g_object_unref);
    QuillpostListCell* cell = CellOf(object);
    if (cell->owner) {
        if (AtkObject* heading = cell->owner->Heading(cell->column)) g_ptr_array_add(headings, g_object_ref(heading));
    }
    return headings;
}

// Rows have no headings, so the array is empty but not null.
GPtrArray* GetCellRowHeaders(AtkTableCell*) { return g_ptr_array_new_with_free_func(g_object_unref); }

AtkObject* GetCellTable(AtkTableCell* object) {
    QuillpostListCell* cell = CellOf(object);
    return cell->owner ? ATK_OBJECT(g_object_ref(cell->owner->Object())) : nullptr;
}

void GetCellExtents(AtkComponent* object, gint* x, gint* y, gint* width, gint* height, AtkCoordType coordinates) {
    QuillpostListCell* cell = CellOf(object);
    wxRect rect = ScreenRectOf(cell);
    // An empty rectangle also stands for a cell without an owner; the owner is used only past this
    // test.
    if (!rect.IsEmpty() && coordinates != ATK_XY_SCREEN) {
        // Relative to the table, or to the window's top-level window, as GTK's own objects count.
        GtkWidget* rows = static_cast<GtkWidget*>(cell->owner->List().RowsWindow()->GetHandle());
        gint originX = 0, originY = 0;
        if (coordinates == ATK_XY_PARENT) {
            // The rows area is the origin here: a cell at screen x 340 in an area starting at 300
            // is reported at 40.
            const wxRect table = RowsOnScreen(cell->owner->List());
            originX = table.x;
            originY = table.y;
        } else if (GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(rows))) {
            gdk_window_get_origin(window, &originX, &originY);
        }
        rect.Offset(-originX, -originY);
    }
    // ATK's sign for an unknown place is -1 in all four values.
    if (x) *x = rect.IsEmpty() ? -1 : rect.x;
    if (y) *y = rect.IsEmpty() ? -1 : rect.y;
    if (width) *width = rect.IsEmpty() ? -1 : rect.width;
    if (height) *height = rect.IsEmpty() ? -1 : rect.height;
}

// The cell or heading under a point; the widget's own component answers the rest.
AtkObject* RefAccessibleAtPoint(AtkComponent* table, gint x, gint y, AtkCoordType coordinates) {
    SortListAccessible* owner = OwnerOf(table);
    if (!owner) return nullptr;
    SortListCtrl& list = owner->List();
    // Brought to screen coordinates first, whatever the caller counts from, because the tests
    // below compare with screen rectangles.
    wxPoint point(x, y);
    if (coordinates == ATK_XY_PARENT) {
        AtkObject* parent = atk_object_get_parent(ATK_OBJECT(table));
        gint originX = 0, originY = 0;
        if (parent && ATK_IS_COMPONENT(parent)) {
            // For coordinates relative to the table's parent, the parent's place on the screen is
            // added.
            atk_component_get_extents(ATK_COMPONENT(parent), &originX, &originY, nullptr, nullptr, ATK_XY_SCREEN);
        }
        point += wxPoint(originX, originY);
    } else if (coordinates == ATK_XY_WINDOW) {
        gint originX = 0, originY = 0;
        GtkWidget* rows = static_cast<GtkWidget*>(list.RowsWindow()->GetHandle());
        if (GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(rows))) {
            gdk_window_get_origin(window, &originX, &originY);
        }
        point += wxPoint(originX, originY);
    }
    // The column under the point, counted as the headings and rows scroll sideways.
    int pixelsPerUnit = 0, viewStart = 0;
    list.GetScrollPixelsPerUnit(&pixelsPerUnit, nullptr);
    list.GetViewStart(&viewStart, nullptr);
    const wxPoint inList = list.ScreenToClient(point);
    // The column widths are added up from the unscrolled left edge, so the scrolled distance is
    // put back: x 30 in a list scrolled by 100 pixels is 130 across.
    const int across = inList.x + viewStart * pixelsPerUnit;
    int column = -1;
    // Walks the columns in display order. With widths 100 and 50, 130 falls in the second one
    // shown, and `at` translates that place to its column index.
    for (int order = 0, left = 0; order < list.GetColumnCount(); ++order) {
        const int at = list.GetColumnIndexFromOrder(order);
        if (across >= left && across < left + list.GetColumnWidth(at)) column = at;
        left += list.GetColumnWidth(at);
    }
    if (column < 0) return nullptr;
    const wxWindow* headings = list.HeadingsWindow();
    // Headings are tested before rows, as they lie in a window of their own outside the rows area.
    if (headings && wxRect(headings->ClientToScreen(wxPoint(0, 0)), headings->GetClientSize()).Contains(point)) {
        AtkObject* heading = owner->Heading(column);
        return heading ? ATK_OBJECT(g_object_ref(heading)) : nullptr;
    }
    const wxWindow* rows = list.RowsWindow();
    if (!rows || !RowsOnScreen(list).Contains(point)) return nullptr;
    int flags = 0;
    const long row = list.HitTest(rows->ScreenToClient(point), flags);
    // The empty space beside or below the rows belongs to no cell.
    if (row < 0 || !(flags & wxLIST_HITTEST_ONITEM)) return nullptr;
    return RefAt(ATK_TABLE(table), static_cast<gint>(row), column);
}

// A cell takes the focus as its row: the list gets the keyboard focus with the row marked.
gboolean GrabCellFocus(AtkComponent* object) {
    QuillpostListCell* cell = CellOf(object);
    const long row = RowOf(cell);
    if (row < 0) return FALSE;
    SortListCtrl& list = cell->owner->List();
    list.SetFocus();
    // Only the focus bit is in the mask, so taking the focus this way leaves the selection alone.
    list.SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    list.EnsureVisible(row);
    return TRUE;
}

}  // namespace

static void quillpost_list_accessible_class_init(QuillpostListAccessibleClass* type) {
    AtkObjectClass* object = ATK_OBJECT_CLASS(type);
    // These replace the widget's own answers; what is not set here is inherited from
    // GtkWidgetAccessible.
    object->get_n_children = GetNChildren;
    object->ref_child = RefChild;
    object->ref_state_set = RefTableStateSet;
}

// The calls treat the table as empty until the constructor has set the owner.
static void quillpost_list_accessible_init(QuillpostListAccessible* self) { self->owner = nullptr; }

static void quillpost_list_accessible_table_init(AtkTableIface* iface) {
    iface->ref_at = RefAt;
    iface->get_index_at = GetIndexAt;
    iface->get_column_at_index = GetColumnAtIndex;
    iface->get_row_at_index = GetRowAtIndex;
    iface->get_n_columns = GetNColumns;
    iface->get_n_rows = GetNRows;
    iface->get_column_description = GetColumnDescription;
    iface->get_column_header = GetColumnHeader;
    iface->get_selected_rows = GetSelectedRows;
    iface->get_selected_columns = GetSelectedColumns;
    iface->is_row_selected = IsRowSelectedAt;
    iface->is_selected = IsSelectedAt;
    iface->add_row_selection = AddRowSelection;
    iface->remove_row_selection = RemoveRowSelection;
}

static void quillpost_list_accessible_selection_init(AtkSelectionIface* iface) {
    iface->add_selection = AddSelection;
    iface->clear_selection = ClearSelection;
    iface->ref_selection = RefSelection;
    iface->get_selection_count = GetSelectionCount;
    iface->is_child_selected = IsChildSelected;
    iface->remove_selection = RemoveSelection;
    iface->select_all_selection = SelectAllSelection;
}

// The widget's component answers everything but the search for what is under a point.
static void quillpost_list_accessible_component_init(AtkComponentIface* iface) {
    iface->ref_accessible_at_point = RefAccessibleAtPoint;
}

static void quillpost_list_cell_finalize(GObject* object) {
    // The name is the one thing the cell owns; the parent's finalize must still run to release the
    // rest of the object.
    g_free(CellOf(object)->name);
    G_OBJECT_CLASS(quillpost_list_cell_parent_class)->finalize(object);
}

static void quillpost_list_cell_class_init(QuillpostListCellClass* type) {
    G_OBJECT_CLASS(type)->finalize = quillpost_list_cell_finalize;
    AtkObjectClass* object = ATK_OBJECT_CLASS(type);
    // With these set, name, parent and index are worked out when asked for, instead of being
    // stored in the AtkObject and going stale when rows move.
    object->get_name = GetCellName;
    object->get_parent = GetCellParent;
    object->get_index_in_parent = GetCellIndexInParent;
    object->ref_state_set = RefCellStateSet;
}

static void quillpost_list_cell_init(QuillpostListCell* self) {
    self->owner = nullptr;
    self->key = 0;
    self->column = 0;
    self->name = nullptr;
}

static void quillpost_list_cell_table_cell_init(AtkTableCellIface* iface) {
    iface->get_position = GetCellPosition;
    iface->get_column_span = GetCellSpan;
    iface->get_row_span = GetCellSpan;
    iface->get_column_header_cells = GetCellColumnHeaders;
    iface->get_row_header_cells = GetCellRowHeaders;
    iface->get_table = GetCellTable;
}

static void quillpost_list_cell_component_init(AtkComponentIface* iface) {
    iface->get_extents = GetCellExtents;
    iface->grab_focus = GrabCellFocus;
}

namespace quillpost {

namespace {

AtkObject* NewCell(SortListAccessible* owner, std::uintptr_t key, int column, AtkRole role) {
    // The new object's single reference goes to the map of the SortListAccessible, which gives it
    // up in DropCell or the destructor.
    auto* cell = static_cast<QuillpostListCell*>(g_object_new(quillpost_list_cell_get_type(), nullptr));
    cell->owner = owner;
    cell->key = key;
    cell->column = column;
    atk_object_set_role(ATK_OBJECT(cell), role);
    return ATK_OBJECT(cell);
}

}  // namespace

SortListAccessible::SortListAccessible(SortListCtrl& list) : list_(list) {
    wxWindow* rows = list.RowsWindow();
    auto* widget = rows ? static_cast<GtkWidget*>(rows->GetHandle()) : nullptr;
    // With no native widget there is nothing to attach to; the notifications that test
    // `accessible_` then do nothing.
    if (!widget) return;
    accessible_ = ATK_OBJECT(g_object_new(quillpost_list_accessible_get_type(), "widget", widget, nullptr));
    // Set before the object is initialized and attached, since a call may come in from then on.
    reinterpret_cast<QuillpostListAccessible*>(accessible_)->owner = this;
    atk_object_initialize(accessible_, widget);
    atk_object_set_role(accessible_, ATK_ROLE_TABLE);
    AttachOwnAccessible(widget, accessible_);
    // Rows already selected are recorded without a signal, so SelectionChanged reports only what
    // changes from here on.
    for (const long row : SelectedRows(list)) selected_.insert(list.RowKey(row));
    focused_ = list.RowKey(list.FocusedRow());
}

SortListAccessible::~SortListAccessible() {
    // Objects that assistive technology still holds answer as defunct.
    for (auto& [key, cell] : cells_) {
        // Cleared before the reference is dropped, because a client may hold another and go on
        // calling the cell.
        CellOf(cell)->owner = nullptr;
        g_object_unref(cell);
    }
    for (auto& [column, heading] : headings_) {
        CellOf(heading)->owner = nullptr;
        g_object_unref(heading);
    }
    if (accessible_) reinterpret_cast<QuillpostListAccessible*>(accessible_)->owner = nullptr;
}

AtkObject* SortListAccessible::Cell(long row, int column) {
    const std::uintptr_t key = list_.RowKey(row);
    // A key of 0 means that there is no such row; it is also the mark of headings, so it must not
    // get into `cells_`.
    if (!key || column < 0 || column >= list_.GetColumnCount()) return nullptr;
    // Refers to the map's own slot, which is null when just created, so the assignment below
    // stores the cell. The pointer returned carries no reference for the caller.
    auto& cell = cells_[{key, column}];
    if (!cell) cell = NewCell(this, key, column, ATK_ROLE_TABLE_CELL);
    return cell;
}

AtkObject* SortListAccessible::Heading(int column) {
    if (column < 0 || column >= list_.GetColumnCount()) return nullptr;
    auto& heading = headings_[column];
    // Headings live in a map by column alone, and their key of 0 makes IsHeading true.
    if (!heading) heading = NewCell(this, 0, column, ATK_ROLE_TABLE_COLUMN_HEADER);
    return heading;
}

void SortListAccessible::RowInserted(long row) {
    if (!accessible_) return;
    // The row must already be in the list, because Cell looks up its key by position.
    g_signal_emit_by_name(accessible_, "row-inserted", static_cast<gint>(row), 1);
    const int columns = list_.GetColumnCount();
    for (int column = 0; column < columns; ++column) {
        // Row 2 of a list with 3 columns announces children 6, 7 and 8, making their cell objects
        // if need be.
        g_signal_emit_by_name(accessible_, "children-changed::add", static_cast<guint>(row * columns + column),
                              Cell(row, column));
    }
}

void SortListAccessible::DropCell(std::map<std::pair<std::uintptr_t, int>, AtkObject*>::iterator cell, long row) {
    // Taken out before the erase, which invalidates the iterator. The map's reference passes to
    // this function and is released at its end, so the object lives through the signals.
    AtkObject* object = cell->second;
    const int columns = list_.GetColumnCount();
    cells_.erase(cell);
    // Cleared before the signals, so that a listener asking the cell for its states already finds
    // it defunct.
    CellOf(object)->owner = nullptr;
    g_signal_emit_by_name(accessible_, "children-changed::remove",
                          static_cast<guint>(row * columns + CellOf(object)->column), object);
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
}

void SortListAccessible::RowDeleted(long row, std::uintptr_t key) {
    if (!accessible_) return;
    selected_.erase(key);
    // A later FocusChanged then doesn't look for a cell that has been dropped.
    if (focused_ == key) focused_ = 0;
    g_signal_emit_by_name(accessible_, "row-deleted", static_cast<gint>(row), 1);
    // The map is ordered by key and then column, so the cells of a row lie side by side starting
    // at {key, 0}. Only those that were created are there.
    for (auto cell = cells_.lower_bound({key, 0}); cell != cells_.end() && cell->first.first == key;) {
        // The iterator moves on before DropCell erases the entry it pointed to.
        DropCell(cell++, row);
    }
}

void SortListAccessible::AllRowsDeleted(long count) {
    if (!accessible_) return;
    selected_.clear();
    focused_ = 0;
    // One signal covers the whole range of rows, starting at 0; an already empty list sends none.
    if (count > 0) g_signal_emit_by_name(accessible_, "row-deleted", 0, static_cast<gint>(count));
    while (!cells_.empty()) DropCell(cells_.begin(), 0);
}

void SortListAccessible::RowsReordered() {
    if (!accessible_) return;
    // The cells need no change: they are kept by row key and find their new row when asked.
    g_signal_emit_by_name(accessible_, "row-reordered");
    g_signal_emit_by_name(accessible_, "visible-data-changed");
}

void SortListAccessible::TextChanged(long row, int column) {
    const auto cell = cells_.find({list_.RowKey(row), column});
    // Only a cell that exists can have listeners, so none is created. The name itself is read anew
    // by GetCellName.
    if (cell != cells_.end()) g_object_notify(G_OBJECT(cell->second), "accessible-name");
}

void SortListAccessible::SelectionChanged() {
    if (!accessible_) return;
    std::set<std::uintptr_t> now;
    // Keys rather than row numbers are compared, so sorting the list doesn't count as a change of
    // selection.
    for (const long row : SelectedRows(list_)) now.insert(list_.RowKey(row));
    if (now == selected_) return;
    // Holds the rows that differ: going from A and B to B and C gives A and C.
    std::set<std::uintptr_t> changed;
    for (const std::uintptr_t key : now) {
        if (!selected_.count(key)) changed.insert(key);
    }
    for (const std::uintptr_t key : selected_) {
        if (!now.count(key)) changed.insert(key);
    }
    // Replaced before the signals; the loop below reads each row's new state from it.
    selected_ = std::move(now);
    for (const std::uintptr_t key : changed) {
        for (auto cell = cells_.lower_bound({key, 0}); cell != cells_.end() && cell->first.first == key; ++cell) {
            atk_object_notify_state_change(cell->second, ATK_STATE_SELECTED, selected_.count(key) != 0);
        }
    }
    g_signal_emit_by_name(accessible_, "selection-changed");
}

void SortListAccessible::FocusChanged() {
    if (!accessible_) return;
    // Without the keyboard focus no row counts as focused, even if the list still marks one.
    const long row = ListHasFocus(list_) ? list_.FocusedRow() : -1;
    const std::uintptr_t key = list_.RowKey(row);
    if (key == focused_) return;
    // Looked up rather than made with Cell: a cell that was never created needs no word of losing
    // the focus.
    if (const auto before = cells_.find({focused_, 0}); before != cells_.end()) {
        atk_object_notify_state_change(before->second, ATK_STATE_FOCUSED, FALSE);
    }
    focused_ = key;
    // Here the cell is created if needed, because both signals must carry an object. It is column
    // 0, the same cell that RefCellStateSet reports as focused.
    if (AtkObject* cell = row >= 0 ? Cell(row, 0) : nullptr) {
        atk_object_notify_state_change(cell, ATK_STATE_FOCUSED, TRUE);
        g_signal_emit_by_name(accessible_, "active-descendant-changed", cell);
    }
}

}  // namespace quillpost
