// A list control with the station list's columns, made as the monitor makes it, for the tests
// of what report/ reads from the list. The resources must be set (ui::SetResources).
#pragma once

#include <utility>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/framework.h"
#include "report/station_columns.h"

// The text of a string resource.
inline CString ResourceText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Makes `list` a list control with the station list's columns; the caller destroys it.
inline void CreateStationList(CListCtrl* list) {
  ui::WindowState state;
  state.kind = ui::WindowKind::kListView;
  state.wnd = list;
  list->m_hWnd = ui::CreateWindowState(std::move(state));
  for (const STATION_COLUMN_SPEC& column : STATION_COLUMNS)
    list->InsertColumn(column.id, ResourceText(column.header_id), column.format, column.width);
}
