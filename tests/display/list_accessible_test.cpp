// The station list's table as assistive technology reads it, through ATK in the display's own
// process on an X server of the test's own: headers, cells, a cell's change told once, rows
// removed (the cells past the end let go, the others renamed), and selection made through the
// table. (GTK starts once per process, so this is one scenario.)
#include "platform/ui/wx/list_accessible.h"

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/ui/wx/report_list_view.h"
#include "platform/ui/wx/report_rows_painter.h"
#include "platform/ui/wx/widget_accessible.h"
#include "tests/display/list_view_stage.h"

namespace gui_test {
namespace {

const std::vector<ui::ListColumn> kColumns = {{"Name", 0, 0}, {"Status", 0, 1}};
const std::vector<int> kWidths = {120, 90};

std::vector<std::vector<std::string>> Rows(int count) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < count; ++i) rows.push_back({"STATION" + std::to_string(i), "Active"});
  return rows;
}

std::string NameOf(AtkObject* object) {
  const gchar* name = atk_object_get_name(object);
  return name ? name : "";
}

bool HasState(AtkObject* object, AtkStateType state) {
  AtkStateSet* states = atk_object_ref_state_set(object);
  bool has = atk_state_set_contains_state(states, state);
  g_object_unref(states);
  return has;
}

// Counts a signal of an ATK object.
struct SignalCount {
  int count = 0;
  std::vector<int> arguments;  // of the last one, for those with arguments
};

void CountNameChanges(AtkObject* object, SignalCount* count) {
  g_signal_connect(object, "property-change::accessible-name",
                   G_CALLBACK(+[](AtkObject*, gpointer, SignalCount* c) { ++c->count; }), count);
}

void CountRowsDeleted(AtkObject*, gint at, gint count, SignalCount* c) {
  ++c->count;
  c->arguments = {at, count};
}

using ListAccessibleTest = ListViewStage;

TEST_F(ListAccessibleTest, TableFollowsTheModelsRows) {
  HWND hwnd = MakeList(kColumns, Rows(12));
  auto set_rows = [&](std::vector<std::vector<std::string>> rows) {
    MutexLock lock(ui::WindowMutex());
    ui::FindWindowState(hwnd)->rows = std::move(rows);
  };

  ui::wx::ReportListView* view = nullptr;
  AtkObject* table = OnDisplayThread([&] {
    wxFrame* frame = MakeFrame(wxSize(400, 400));
    view = new ui::wx::ReportListView(frame, hwnd, wxPoint(0, 0), wxSize(380, 360), false);
    view->SetColumns(kColumns, kWidths);
    view->RowsChanged();
    frame->Show();
    return gtk_widget_get_accessible(ui::wx::FocusWidgetOf(*ui::wx::RowsWindowOf(*view)));
  });
  ASSERT_NE(table, nullptr);

  OnDisplayThread([&] {
    EXPECT_EQ(atk_object_get_role(table), ATK_ROLE_TABLE);
    EXPECT_TRUE(HasState(table, ATK_STATE_MANAGES_DESCENDANTS));
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table)), 2);
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 12);
    EXPECT_EQ(NameOf(atk_table_get_column_header(ATK_TABLE(table), 1)), "Status");
    // The headers come first among the children, then the cells row by row.
    EXPECT_EQ(atk_object_get_n_accessible_children(table), 13 * 2);
    AtkObject* child = atk_object_ref_accessible_child(table, 2 * 2 + 1);
    EXPECT_EQ(NameOf(child), "Active");
    EXPECT_EQ(atk_object_get_role(child), ATK_ROLE_TABLE_CELL);
    EXPECT_EQ(atk_object_get_index_in_parent(child), 2 * 2 + 1);
    EXPECT_EQ(atk_object_get_parent(child), table);
    gint row = -1, column = -1;
    EXPECT_TRUE(atk_table_cell_get_position(ATK_TABLE_CELL(child), &row, &column));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    g_object_unref(child);
    return true;
  });

  // A cell's change is told once, when the list takes it in; an unchanged batch tells nothing.
  SignalCount renamed;
  AtkObject* status = OnDisplayThread([&] {
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), 1, 1);
    CountNameChanges(cell, &renamed);
    return cell;
  });
  auto rows = Rows(12);
  rows[1][1] = "Inactive";
  set_rows(rows);
  OnDisplayThread([&] {
    view->RowsChanged();
    view->RowsChanged();
    EXPECT_EQ(NameOf(status), "Inactive");
    EXPECT_EQ(renamed.count, 1);
    return true;
  });

  // Two rows removed: the last row's cells are let go, the others show the rows now there.
  SignalCount deleted;
  g_signal_connect(table, "row-deleted", G_CALLBACK(CountRowsDeleted), &deleted);
  AtkObject* last = OnDisplayThread([&] { return atk_table_ref_at(ATK_TABLE(table), 11, 0); });
  rows.erase(rows.begin(), rows.begin() + 2);
  set_rows(rows);
  OnDisplayThread([&] {
    view->RowsChanged();
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 10);
    EXPECT_EQ(deleted.count, 1);
    EXPECT_EQ(deleted.arguments, (std::vector<int>{10, 2}));
    EXPECT_TRUE(HasState(last, ATK_STATE_DEFUNCT));
    EXPECT_EQ(NameOf(status), "Active");  // row 1 is now STATION3's
    EXPECT_EQ(renamed.count, 2);
    AtkObject* name = atk_table_ref_at(ATK_TABLE(table), 1, 0);
    EXPECT_EQ(NameOf(name), "STATION3");
    g_object_unref(name);
    return true;
  });

  // Selecting through the table selects the list's row.
  OnDisplayThread([&] {
    EXPECT_TRUE(atk_selection_add_selection(ATK_SELECTION(table), (4 + 1) * 2));
    EXPECT_TRUE(view->GetItemState(4, wxLIST_STATE_SELECTED));
    EXPECT_EQ(atk_selection_get_selection_count(ATK_SELECTION(table)), 1);
    gint* selected = nullptr;
    EXPECT_EQ(atk_table_get_selected_rows(ATK_TABLE(table), &selected), 1);
    EXPECT_EQ(selected[0], 4);
    g_free(selected);
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), 4, 1);
    EXPECT_TRUE(HasState(cell, ATK_STATE_SELECTED));
    g_object_unref(cell);
    EXPECT_TRUE(atk_selection_clear_selection(ATK_SELECTION(table)));
    EXPECT_FALSE(view->GetItemState(4, wxLIST_STATE_SELECTED));
    return true;
  });

  OnDisplayThread([&] {
    g_object_unref(status);
    g_object_unref(last);
    return true;
  });
}

}  // namespace
}  // namespace gui_test
