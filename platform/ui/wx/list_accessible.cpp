/*
 * Shows a ReportListView's rows window to ATK as a table whose children are the column headers
 * followed by the cells, row by row, so that a child's index is (row + 1) × columns + column. The
 * table type extends GTK's widget accessible with the AtkTable and AtkSelection interfaces, and
 * the cell type implements AtkTableCell. Cells are made only when first asked for and are then
 * kept in the table's TableState. The table holds one reference to each cell until the cell's row
 * goes away, the widget is unset or the table is finalized. ExposeAsTable installs the maker that
 * builds the table and feeds it the list's row, focus and selection events, from which it emits
 * ATK signals.
 */
#include "platform/ui/wx/list_accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/weakref.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/wx/report_list_view.h"
#include "platform/ui/wx/widget_accessible.h"

namespace ui::wx {
namespace {

// The row number of the column headers. With it, the index formula places the headers at indices 0
// to columns − 1, ahead of row 0.
constexpr long kHeaderRow = -1;

// Kept behind a pointer because GObject sets up instance memory without running C++ constructors,
// so the map and the weak reference could not live in the instance struct itself; it is allocated
// in the type's init and deleted in finalize.
struct TableState {
  // Becomes null when the list is destroyed, and every reader then sees no list.
  wxWeakRef<ReportListView> list;
  // The cells asked for, by row and column, each held once; the column headers in kHeaderRow.
  std::map<std::pair<long, int>, AtkObject*> cells;
  // Compared with the list's new count to size the row-inserted or row-deleted signal.
  long rows = 0;       // as last told
  // Compared with each focus event, so that a repeated event for the same row emits nothing.
  long focused = -1;   // the row whose first cell has the focus, as last told
  long selected = -1;  // the selected row, as last told
};

// The parent comes first so that GObject and GTK casts of the pointer work.
struct PellorinListTable {
  GtkWidgetAccessible parent;
  TableState* state;
};
struct PellorinListTableClass {
  GtkWidgetAccessibleClass parent_class;
};

struct PellorinListCell {
  AtkObject parent;
  // Not a counted reference: the table owns its cells, never the reverse.
  PellorinListTable* table;  // null once the table let the cell go
  long row;
  int column;
};
struct PellorinListCellClass {
  AtkObjectClass parent_class;
};

GType pellorin_list_table_get_type();
GType pellorin_list_cell_get_type();

// Unchecked casts; callers pass only objects of these types.
PellorinListTable* AsTable(gpointer object) { return static_cast<PellorinListTable*>(object); }
PellorinListCell* AsCell(gpointer object) { return static_cast<PellorinListCell*>(object); }

// The list the table reads; null once its widget is gone.
ReportListView* ListOf(PellorinListTable* table) {
  // Null for a released cell's table, and once GTK has unset the widget, even if the list itself
  // still lives.
  if (!table || !gtk_accessible_get_widget(GTK_ACCESSIBLE(table))) return nullptr;
  return table->state->list.get();
}

int ColumnCount(PellorinListTable* table) {
  ReportListView* list = ListOf(table);
  return list ? list->GetColumnCount() : 0;
}

long RowCount(PellorinListTable* table) {
  ReportListView* list = ListOf(table);
  return list ? list->GetItemCount() : 0;
}

std::string CellText(ReportListView& list, long row, int column) {
  if (row == kHeaderRow) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    // Only the text is asked of the column (wxLIST_MASK_TEXT).
    list.GetColumn(column, header);
    return header.GetText().utf8_string();
  }
  return list.GetItemText(row, column).utf8_string();
}

bool IsRowSelected(ReportListView& list, long row) {
  // The header row (−1) is never selected.
  return row >= 0 && list.GetItemState(row, wxLIST_STATE_SELECTED) != 0;
}

std::vector<long> SelectedRows(ReportListView& list) {
  std::vector<long> rows;
  // GetNextItem from −1 walks the selected rows in ascending order and gives −1 after the last.
  for (long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list.GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(row);
  return rows;
}

// Selects the row as a click does: it becomes the current row too.
void SelectRow(ReportListView& list, long row, bool selected) {
  // Rows outside the list are ignored, so callers find out from IsRowSelected afterwards.
  // Deselecting clears only the selected bit and leaves the current row where it is.
  if (row < 0 || row >= list.GetItemCount()) return;
  if (!selected) return void(list.SetItemState(row, 0, wxLIST_STATE_SELECTED));
  const long both = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
  list.SetItemState(row, both, both);
  list.EnsureVisible(row);
}

// The cell's object when it was asked for before; null otherwise.
AtkObject* ExistingCell(PellorinListTable* table, long row, int column) {
  auto it = table->state->cells.find({row, column});
  return it != table->state->cells.end() ? it->second : nullptr;
}

// The cell's object, made when first asked for (borrowed); null outside the list.
AtkObject* CellAt(PellorinListTable* table, long row, int column) {
  // The cache lookup comes first, so each request for the same position gets the same object.
  if (AtkObject* cell = ExistingCell(table, row, column)) return cell;
  ReportListView* list = ListOf(table);
  // Row −1 passes the bounds check so that headers can be made; columns and rows outside the list
  // give null.
  if (!list || column < 0 || column >= list->GetColumnCount() || row < kHeaderRow ||
      row >= list->GetItemCount())
    return nullptr;
  // The new object's single reference belongs to the cells map; callers get it borrowed.
  PellorinListCell* cell = AsCell(g_object_new(pellorin_list_cell_get_type(), nullptr));
  cell->table = table;
  cell->row = row;
  cell->column = column;
  AtkObject* object = ATK_OBJECT(cell);
  object->role = row == kHeaderRow ? ATK_ROLE_COLUMN_HEADER : ATK_ROLE_TABLE_CELL;
  // The name is taken when the cell is made and is kept current afterwards by Rename.
  object->name = g_strdup(CellText(*list, row, column).c_str());
  table->state->cells.emplace(std::make_pair(row, column), object);
  return object;
}

void ReleaseCell(AtkObject* cell) {
  // The table pointer is cleared first, so any AT still holding its own reference sees a cell with
  // no parent that reports itself defunct.
  AsCell(cell)->table = nullptr;
  atk_object_notify_state_change(cell, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(cell);
}

void ReleaseCells(PellorinListTable* table) {
  for (auto& [position, cell] : table->state->cells) ReleaseCell(cell);
  table->state->cells.clear();
}

// Tells the cell's new text, if it has one.
void Rename(ReportListView& list, AtkObject* cell) {
  std::string text = CellText(list, AsCell(cell)->row, AsCell(cell)->column);
  // Setting the name only when it differs avoids a name-change notification for text that stayed
  // the same.
  if (text != (cell->name ? cell->name : "")) atk_object_set_name(cell, text.c_str());
}

// The list took in the model's rows: the cells whose text changed, or every row when their
// number changed (rows removed shift the others up).
void RowsTakenIn(PellorinListTable* table, const std::vector<ChangedCells>& changed,
                 bool count_changed) {
  ReportListView* list = ListOf(table);
  if (!list) return;
  TableState& state = *table->state;
  if (!count_changed) {
    for (const ChangedCells& cells : changed) {
      auto row = static_cast<long>(cells.row);
      // Walks the cached cells of one row from the first changed column on, stopping at the row's
      // end or past the last changed column. For example, with row 4, columns 1 to 2, and cached
      // cells (4,0), (4,1) and (4,3), only (4,1) is renamed.
      for (auto it = state.cells.lower_bound({row, static_cast<int>(cells.first)});
           it != state.cells.end() && it->first.first == row &&
           static_cast<std::size_t>(it->first.second) <= cells.last;
           ++it)
        Rename(*list, it->second);
    }
    return;
  }
  const long rows = list->GetItemCount();
  // The change is reported as rows added or removed at the end. For example, going from 10 rows to
  // 7 emits row-deleted(7, 3), and from 7 to 10 emits row-inserted(7, 3).
  if (rows > state.rows)
    g_signal_emit_by_name(table, "row-inserted", static_cast<gint>(state.rows),
                          static_cast<gint>(rows - state.rows));
  else if (rows < state.rows)
    g_signal_emit_by_name(table, "row-deleted", static_cast<gint>(rows),
                          static_cast<gint>(state.rows - rows));
  state.rows = rows;
  for (auto it = state.cells.begin(); it != state.cells.end();) {
    // Cells past the new end are released; every other cell, the headers included, is renamed,
    // because the rows may have moved.
    if (it->first.first >= rows) {
      ReleaseCell(it->second);
      it = state.cells.erase(it);
    } else {
      Rename(*list, it->second);
      ++it;
    }
  }
}

void FocusMoved(PellorinListTable* table, long row) {
  ReportListView* list = ListOf(table);
  TableState& state = *table->state;
  if (!list || row == state.focused) return;
  // Only an existing cell can carry the focused state, so a row whose cell was never made needs no
  // notice.
  AtkObject* was = state.focused >= 0 ? ExistingCell(table, state.focused, 0) : nullptr;
  if (was) atk_object_notify_state_change(was, ATK_STATE_FOCUSED, FALSE);
  state.focused = row;
  // The newly focused row's first cell is made if needed. A row of −1 gives null, yet the row is
  // still recorded.
  AtkObject* cell = CellAt(table, row, 0);
  if (!cell) return;
  // The table manages its descendants, so ATs follow the focus through this signal rather than
  // through widget focus.
  g_signal_emit_by_name(table, "active-descendant-changed", cell);
  // A cell is reported focused only while the list itself has the keyboard focus, as CellStates
  // also requires.
  if (list->HasFocus()) atk_object_notify_state_change(cell, ATK_STATE_FOCUSED, TRUE);
}

void SelectionChanged(PellorinListTable* table, long row, bool selected) {
  ReportListView* list = ListOf(table);
  if (!list) return;
  TableState& state = *table->state;
  auto tell = [&](long changed, bool now) {
    if (changed < 0) return;  // none (not the headers' row)
    for (int column = 0; column < list->GetColumnCount(); ++column)
      if (AtkObject* cell = ExistingCell(table, changed, column))
        atk_object_notify_state_change(cell, ATK_STATE_SELECTED, now);
  };
  // A single-selection list tells of the row selected, not always of the one it left.
  if (selected && state.selected != row) tell(state.selected, false);
  // For example, with row 2 selected, selecting row 5 first unmarks the cached cells of row 2 and
  // then marks those of row 5, and the state becomes 5.
  tell(row, selected);
  state.selected = selected ? row : -1;
  g_signal_emit_by_name(table, "selection-changed");
}

// The row of the table's child `index`: the column headers come first, then row by row.
gint RowOfChild(PellorinListTable* table, gint index) {
  int columns = ColumnCount(table);
  // With 3 columns, index 7 gives 7 / 3 − 1 = 1, and indices 0 to 2 give −1, the header row.
  // Without columns the result is −1.
  return columns ? index / columns - 1 : -1;
}

// The table: GTK's widget object for the rows window, with the table's role and children.

gint TableChildCount(AtkObject* object) {
  PellorinListTable* table = AsTable(object);
  // The extra row counted here is the header row.
  return static_cast<gint>((RowCount(table) + 1) * ColumnCount(table));
}

AtkObject* TableRefChild(AtkObject* object, gint index) {
  PellorinListTable* table = AsTable(object);
  const int columns = ColumnCount(table);
  if (columns == 0 || index < 0) return nullptr;
  AtkObject* cell = CellAt(table, index / columns - 1, index % columns);
  // ATK's ref_ calls hand the caller a reference of its own, so the cached cell gets one added. An
  // index past the end gives null through CellAt.
  return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

AtkStateSet* TableStates(AtkObject* object);
void TableInitialize(AtkObject* object, gpointer widget);
void TableUnsetWidget(GtkAccessible* accessible);

void InitTableInterface(AtkTableIface* t) {
  t->ref_at = [](AtkTable* table, gint row, gint column) -> AtkObject* {
    AtkObject* cell = CellAt(AsTable(table), row, column);
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
  };
  t->get_index_at = [](AtkTable* table, gint row, gint column) {
    // No bounds check: the formula is applied to any row and column.
    return (row + 1) * ColumnCount(AsTable(table)) + column;
  };
  t->get_column_at_index = [](AtkTable* table, gint index) {
    int columns = ColumnCount(AsTable(table));
    return columns ? index % columns : -1;
  };
  t->get_row_at_index = [](AtkTable* table, gint index) {
    return RowOfChild(AsTable(table), index);
  };
  t->get_n_columns = [](AtkTable* table) { return static_cast<gint>(ColumnCount(AsTable(table))); };
  t->get_n_rows = [](AtkTable* table) { return static_cast<gint>(RowCount(AsTable(table))); };
  t->get_column_header = [](AtkTable* table, gint column) {
    // Unlike ref_at, the header is returned borrowed, without adding a reference.
    return CellAt(AsTable(table), kHeaderRow, column);
  };
  t->get_column_description = [](AtkTable* table, gint column) -> const gchar* {
    AtkObject* header = CellAt(AsTable(table), kHeaderRow, column);
    // Points at the header cell's own name, so the string lives as long as that cell.
    return header ? header->name : nullptr;
  };
  t->is_row_selected = [](AtkTable* table, gint row) -> gboolean {
    ReportListView* list = ListOf(AsTable(table));
    return list && IsRowSelected(*list, row);
  };
  // Selection is by whole rows, so the column plays no part.
  t->is_selected = [](AtkTable* table, gint row, gint) -> gboolean {
    ReportListView* list = ListOf(AsTable(table));
    return list && IsRowSelected(*list, row);
  };
  t->get_selected_rows = [](AtkTable* table, gint** rows) -> gint {
    ReportListView* list = ListOf(AsTable(table));
    std::vector<long> selected;
    if (list) selected = SelectedRows(*list);
    if (rows) {
      *rows = g_new(gint, selected.size() + 1);
      for (std::size_t i = 0; i < selected.size(); ++i) (*rows)[i] = static_cast<gint>(selected[i]);
    }
    return static_cast<gint>(selected.size());
  };
  t->add_row_selection = [](AtkTable* table, gint row) -> gboolean {
    ReportListView* list = ListOf(AsTable(table));
    if (list) SelectRow(*list, row, true);
    // The result says whether the row ended up selected, so a row outside the list gives FALSE.
    return list && IsRowSelected(*list, row);
  };
  t->remove_row_selection = [](AtkTable* table, gint row) -> gboolean {
    ReportListView* list = ListOf(AsTable(table));
    if (list) SelectRow(*list, row, false);
    return list && !IsRowSelected(*list, row);
  };
}

// A row is selected as a whole: its first cell stands for it, as in GTK's lists.
void InitSelectionInterface(AtkSelectionIface* s) {
  s->add_selection = [](AtkSelection* table, gint index) -> gboolean {
    // A header child maps to row −1, which SelectRow ignores, so the call then returns FALSE.
    return atk_table_add_row_selection(ATK_TABLE(table), RowOfChild(AsTable(table), index));
  };
  s->clear_selection = [](AtkSelection* table) -> gboolean {
    ReportListView* list = ListOf(AsTable(table));
    if (!list) return FALSE;
    // The selected rows are collected before any is deselected, so the loop does not run over a
    // changing selection.
    for (long row : SelectedRows(*list)) SelectRow(*list, row, false);
    return TRUE;
  };
  s->ref_selection = [](AtkSelection* table, gint i) -> AtkObject* {
    ReportListView* list = ListOf(AsTable(table));
    if (!list) return nullptr;
    std::vector<long> rows = SelectedRows(*list);
    if (i < 0 || static_cast<std::size_t>(i) >= rows.size()) return nullptr;
    // The i-th selected row's first cell stands for the whole row in the selection.
    AtkObject* cell = CellAt(AsTable(table), rows[static_cast<std::size_t>(i)], 0);
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
  };
  s->get_selection_count = [](AtkSelection* table) -> gint {
    ReportListView* list = ListOf(AsTable(table));
    return list ? static_cast<gint>(SelectedRows(*list).size()) : 0;
  };
  s->is_child_selected = [](AtkSelection* table, gint index) -> gboolean {
    return atk_table_is_row_selected(ATK_TABLE(table), RowOfChild(AsTable(table), index));
  };
  s->remove_selection = [](AtkSelection* table, gint i) -> gboolean {
    ReportListView* list = ListOf(AsTable(table));
    if (!list) return FALSE;
    std::vector<long> rows = SelectedRows(*list);
    if (i < 0 || static_cast<std::size_t>(i) >= rows.size()) return FALSE;
    SelectRow(*list, rows[static_cast<std::size_t>(i)], false);
    return TRUE;
  };
}

// Defines both table types' registration and the parent-class pointer, and adds the two interfaces
// to the table type.
G_DEFINE_TYPE_WITH_CODE(PellorinListTable, pellorin_list_table, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, InitTableInterface)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, InitSelectionInterface))

void pellorin_list_table_init(PellorinListTable* table) { table->state = new TableState; }

void pellorin_list_table_class_init(PellorinListTableClass* table_class) {
  auto* atk_class = ATK_OBJECT_CLASS(table_class);
  atk_class->initialize = TableInitialize;
  atk_class->get_n_children = TableChildCount;
  atk_class->ref_child = TableRefChild;
  atk_class->ref_state_set = TableStates;
  GTK_ACCESSIBLE_CLASS(table_class)->widget_unset = TableUnsetWidget;
  // The cells are released while the state still exists, then the state is deleted, and last the
  // parent's finalize runs.
  G_OBJECT_CLASS(table_class)->finalize = [](GObject* object) {
    ReleaseCells(AsTable(object));
    delete AsTable(object)->state;
    G_OBJECT_CLASS(pellorin_list_table_parent_class)->finalize(object);
  };
}

void TableInitialize(AtkObject* object, gpointer widget) {
  // The parent's initialize runs first, so the table role set next is the one that stays.
  ATK_OBJECT_CLASS(pellorin_list_table_parent_class)->initialize(object, widget);
  object->role = ATK_ROLE_TABLE;
}

AtkStateSet* TableStates(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(pellorin_list_table_parent_class)->ref_state_set(object);
  // Tells ATs that the children are made on demand and are followed through
  // active-descendant-changed.
  atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
  return states;
}

void TableUnsetWidget(GtkAccessible* accessible) {
  // Without a widget, ListOf gives null from now on, so the cells are made defunct and dropped at
  // once.
  ReleaseCells(AsTable(accessible));
  GTK_ACCESSIBLE_CLASS(pellorin_list_table_parent_class)->widget_unset(accessible);
}

// A cell, or a column's header.

void InitTableCellInterface(AtkTableCellIface* c) {
  c->get_column_span = [](AtkTableCell*) -> gint { return 1; };
  c->get_row_span = [](AtkTableCell*) -> gint { return 1; };
  c->get_position = [](AtkTableCell* object, gint* row, gint* column) -> gboolean {
    PellorinListCell* cell = AsCell(object);
    if (row) *row = static_cast<gint>(cell->row);
    if (column) *column = cell->column;
    // The last known position is still filled in, but a released cell answers FALSE.
    return cell->table != nullptr;
  };
  c->get_table = [](AtkTableCell* object) -> AtkObject* {
    PellorinListCell* cell = AsCell(object);
    // get_table hands over a reference, so one is added.
    return cell->table ? ATK_OBJECT(g_object_ref(cell->table)) : nullptr;
  };
  c->get_column_header_cells = [](AtkTableCell* object) -> GPtrArray* {
    PellorinListCell* cell = AsCell(object);
    GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
    // A header cell, or a released one, has no headers of its own.
    if (!cell->table || cell->row == kHeaderRow) return headers;
    if (AtkObject* header = CellAt(cell->table, kHeaderRow, cell->column))
      g_ptr_array_add(headers, g_object_ref(header));
    return headers;
  };
  c->get_row_header_cells = [](AtkTableCell*) -> GPtrArray* {
    return g_ptr_array_new_with_free_func(g_object_unref);
  };
}

G_DEFINE_TYPE_WITH_CODE(PellorinListCell, pellorin_list_cell, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL, InitTableCellInterface))

AtkStateSet* CellStates(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(pellorin_list_cell_parent_class)->ref_state_set(object);
  PellorinListCell* cell = AsCell(object);
  ReportListView* list = ListOf(cell->table);
  // A released cell, or one whose list is gone, reports only that it is defunct.
  if (!list) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE})
    atk_state_set_add_state(states, state);
  if (cell->row == kHeaderRow) {
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
    return states;
  }
  // The cells are transient because they are made on demand and may be released at any time.
  atk_state_set_add_state(states, ATK_STATE_TRANSIENT);
  atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
  atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  const long top = std::max(list->GetTopItem(), 0L);
  // The upper end is inclusive to take in a partly shown last row: with top 10 and 8 rows per
  // page, rows 10 to 18 are showing.
  if (cell->row >= top && cell->row <= top + list->GetCountPerPage())
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  if (IsRowSelected(*list, cell->row)) atk_state_set_add_state(states, ATK_STATE_SELECTED);
  // Only the current row's first cell is active, matching the cell that FocusMoved announces.
  if (cell->column == 0 &&
      cell->row == list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED)) {
    atk_state_set_add_state(states, ATK_STATE_ACTIVE);
    if (list->HasFocus()) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  }
  return states;
}

void pellorin_list_cell_init(PellorinListCell* cell) {
  cell->table = nullptr;
  // These defaults are overwritten by CellAt right after the object is made.
  cell->row = kHeaderRow;
  cell->column = 0;
}

void pellorin_list_cell_class_init(PellorinListCellClass* cell_class) {
  auto* atk_class = ATK_OBJECT_CLASS(cell_class);
  atk_class->get_parent = [](AtkObject* object) -> AtkObject* {
    // Null once the table has let the cell go.
    return ATK_OBJECT(AsCell(object)->table);
  };
  atk_class->get_index_in_parent = [](AtkObject* object) -> gint {
    PellorinListCell* cell = AsCell(object);
    // With 3 columns, row 1, column 2 gives index 8, and a header cell in column 2 gives index 2.
    return cell->table
               ? static_cast<gint>((cell->row + 1) * ColumnCount(cell->table) + cell->column)
               : -1;
  };
  atk_class->ref_state_set = CellStates;
}

}  // namespace

void ExposeAsTable(ReportListView& list, wxWindow& rows) {
  // The maker keeps the list by reference and runs when the rows window's accessible object is
  // first made; the state starts from the list as it is then, so that the first events compare
  // against real values.
  SetAccessibleMaker(rows, [&list](GtkWidget* widget) {
    AtkObject* object = NewWidgetAccessible(pellorin_list_table_get_type(), widget);
    PellorinListTable* table = AsTable(object);
    TableState& state = *table->state;
    state.list = &list;
    state.rows = list.GetItemCount();
    state.focused = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    state.selected = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // The list tells the table for as long as both live.
    std::shared_ptr<PellorinListTable> held(AsTable(g_object_ref(table)),
                                            [](PellorinListTable* t) { g_object_unref(t); });
    list.WatchRows([held](const std::vector<ChangedCells>& changed, bool count_changed) {
      RowsTakenIn(held.get(), changed, count_changed);
    });
    list.Bind(wxEVT_LIST_ITEM_FOCUSED, [held](wxListEvent& event) {
      FocusMoved(held.get(), event.GetIndex());
      // Skipping lets the list's other handlers still get the event.
      event.Skip();
    });
    list.Bind(wxEVT_LIST_ITEM_SELECTED, [held](wxListEvent& event) {
      SelectionChanged(held.get(), event.GetIndex(), true);
      event.Skip();
    });
    list.Bind(wxEVT_LIST_ITEM_DESELECTED, [held](wxListEvent& event) {
      SelectionChanged(held.get(), event.GetIndex(), false);
      event.Skip();
    });
    return object;
  });
}

}  // namespace ui::wx
