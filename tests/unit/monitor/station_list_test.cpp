// The station list: its columns, the texts a datagram produces, how it finds its row again, the
// Local and Active decision and the ageing pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "monitor/station_index.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/resources.h"
#include "report/program_counters.h"
#include "report/station_columns.h"
#include "res/resource.h"
#include "tests/support/list_view.h"
#include "tests/support/sim_lan.h"
#include "tests/support/station_thread.h"

namespace {

// A datagram arriving on a local adapter whose own redirector name is `local` and whose own
// node address is `own_node`; that adapter's own datagram says so with minutes and rate 0.
struct Arrival {
  UCHAR lana;
  NetbiosName local;
  STATUS_DGRAM dgram;
  sim::NodeAddress own_node = {};
};

// The rows a dialog's list holds after the arrivals, shown in order.
std::vector<ListRow> RowsAfter(const std::vector<Arrival>& arrivals) {
  std::vector<ListRow> rows;
  RunInDialog(0, [&](TestMonitorDlg& dlg) {
    for (const Arrival& a : arrivals) {
      LANA_NODE node{};
      node.lana_num = a.lana;
      node.send_dgram = MakeDatagram(a.local, 0, 0, a.own_node);
      dlg.ShowStationDatagram(&node, a.dgram);
    }
    rows = ListRows(dlg.Window());
  });
  return rows;
}

const sim::NodeAddress kNodeA = {0x02, 0, 0, 0, 0, 0xA};
const sim::NodeAddress kNodeB = {0x02, 0, 0, 0, 0, 0xB};
const sim::NodeAddress kNodeC = {0x02, 0, 0, 0, 0, 0xC};
const NetbiosName kLocal = PaddedName("ABCDEFGHIJKLMNO");

STATUS_DGRAM From(const NetbiosName& name, const sim::NodeAddress& node, WORD minutes = 1,
                  UCHAR rate = 0) {
  return MakeDatagram(name, minutes, rate, node);
}

NetbiosName Changed(NetbiosName name, std::size_t index, UCHAR byte) {
  name[index] = byte;
  return name;
}

// A row whose Name cell is `name` as it is, not padded: a name a zero byte ends early.
ListRow UnpaddedRow(int lana, const std::string& name, const std::string& node, int minutes,
                    const std::string& status, int rate) {
  ListRow row = StationRow(lana, name, node, minutes, status, rate);
  row[COL_NAME] = name;
  return row;
}

struct ListCase {
  const char* what;
  std::vector<Arrival> arrivals;
  std::vector<ListRow> rows;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class StationListTest : public ::testing::TestWithParam<ListCase> {
 protected:
  StationListTest() { ui::SetResources(&PellorinResources()); }
};

TEST_P(StationListTest, RowsMatchTheArrivals) {
  EXPECT_EQ(RowsAfter(GetParam().arrivals), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StationListTest,
    ::testing::Values(
        ListCase{"FirstDatagramAppendsARowWithEmptyStatus",
                 {{0, kLocal, From(PaddedName("BIRCH"), kNodeB, 12, 3)}},
                 {StationRow(0, "BIRCH", "02000000000B", 12, "", 3)}},
        ListCase{
            "CellTexts",
            {{10, kLocal, From(PaddedName("WIDE"), {0x00, 0x60, 0x8C, 0x12, 0xAB, 0x0F}, 65535, 0)},
             {0, kLocal, From(PaddedName("HIGH"), kNodeB, 0, 255)}},
            {StationRow(10, "WIDE", "00608C12AB0F", 65535, "", 0),
             StationRow(0, "HIGH", "02000000000B", 0, "", 255)}},
        ListCase{"ZeroByteEndsTheName",
                 {{0, kLocal, From(Changed(PaddedName("ABCDEFG"), 3, 0), kNodeA)}},
                 {UnpaddedRow(0, "ABC", "02000000000A", 1, "", 0)}},
        ListCase{"NextDatagramUpdatesFiguresAndStatus",
                 {{0, kLocal, From(PaddedName("BIRCH"), kNodeB, 12, 3)},
                  {0, kLocal, From(PaddedName("BIRCH"), kNodeB, 13, 4)}},
                 {StationRow(0, "BIRCH", "02000000000B", 13, "Active", 4)}},
        // Local/Active looks at the first 14 bytes only, exactly, case included.
        ListCase{"LocalWhenFirst14BytesAgree",
                 {{0, kLocal, From(Changed(kLocal, 14, 'Z'), kNodeA)},
                  {0, kLocal, From(Changed(kLocal, 14, 'Z'), kNodeA)},
                  {0, kLocal, From(Changed(kLocal, 15, 0x03), kNodeB)},
                  {0, kLocal, From(Changed(kLocal, 15, 0x03), kNodeB)},
                  {0, kLocal, From(Changed(kLocal, 13, 'Z'), kNodeC)},
                  {0, kLocal, From(Changed(kLocal, 13, 'Z'), kNodeC)}},
                 {StationRow(0, "ABCDEFGHIJKLMNZ", "02000000000A", 1, "Local", 0),
                  StationRow(0, "ABCDEFGHIJKLMNO", "02000000000B", 1, "Local", 0),
                  StationRow(0, "ABCDEFGHIJKLMZO", "02000000000C", 1, "Active", 0)}},
        ListCase{"LetterCaseMakesAnotherName",
                 {{0, kLocal, From(PaddedName("abcdefghijklmno"), kNodeA)},
                  {0, kLocal, From(PaddedName("abcdefghijklmno"), kNodeA)}},
                 {StationRow(0, "abcdefghijklmno", "02000000000A", 1, "Active", 0)}},
        ListCase{"LocalNameEndsAtItsFirstZeroByte",
                 {{0, Changed(PaddedName("ALDER"), 5, 0), From(PaddedName("ALDER"), kNodeA)},
                  {0, Changed(PaddedName("ALDER"), 5, 0), From(PaddedName("ALDER"), kNodeA)},
                  {0, Changed(PaddedName("ALDER"), 5, 0),
                   From(Changed(PaddedName("ALDER"), 5, 0), kNodeB)},
                  {0, Changed(PaddedName("ALDER"), 5, 0),
                   From(Changed(PaddedName("ALDER"), 5, 0), kNodeB)}},
                 {StationRow(0, "ALDER", "02000000000A", 1, "Active", 0),
                  UnpaddedRow(0, "ALDER", "02000000000B", 1, "Local", 0)}},
        // A known node address on the same adapter keeps its row, and its first name decides.
        ListCase{"KnownNodeKeepsItsFirstName",
                 {{0, kLocal, From(kLocal, kNodeA, 1, 1)},
                  {0, kLocal, From(PaddedName("RENAMED"), kNodeA, 2, 2)},
                  {0, kLocal, From(PaddedName("OTHER"), kNodeB, 1, 1)},
                  {0, kLocal, From(kLocal, kNodeB, 2, 2)}},
                 {StationRow(0, "ABCDEFGHIJKLMNO", "02000000000A", 2, "Local", 2),
                  StationRow(0, "OTHER", "02000000000B", 2, "Active", 2)}},
        // One station heard on two adapters: two rows, each judged by its own adapter's name.
        ListCase{"TwoAdaptersGiveTwoRows",
                 {{0, PaddedName("ALDER"), From(PaddedName("ALDER"), kNodeA)},
                  {1, PaddedName("ALDER-B"), From(PaddedName("ALDER"), kNodeA)},
                  {0, PaddedName("ALDER"), From(PaddedName("ALDER"), kNodeA)},
                  {1, PaddedName("ALDER-B"), From(PaddedName("ALDER"), kNodeA)}},
                 {StationRow(0, "ALDER", "02000000000A", 1, "Local", 0),
                  StationRow(1, "ALDER", "02000000000A", 1, "Active", 0)}},
        // Another host's datagram that carries this adapter's own node address neither makes
        // the own row nor changes it; the same address heard on another adapter is a station.
        ListCase{"OwnNodeAddressFromAnotherHostIsIgnored",
                 {{0, kLocal, From(PaddedName("EVIL"), kNodeA, 9, 9), kNodeA},
                  {0, kLocal, From(kLocal, kNodeA, 0, 0), kNodeA},
                  {0, kLocal, From(kLocal, kNodeA, 0, 0), kNodeA},
                  {0, kLocal, From(kLocal, kNodeA, 5, 5), kNodeA},
                  {0, kLocal, From(PaddedName("EVIL"), kNodeA, 9, 9), kNodeA},
                  {1, kLocal, From(PaddedName("EVIL"), kNodeA, 9, 9), kNodeB}},
                 {StationRow(0, "ABCDEFGHIJKLMNO", "02000000000A", 0, "Local", 0),
                  StationRow(1, "EVIL", "02000000000A", 9, "", 9)}},
        ListCase{"RowsStayInInsertionOrder",
                 {{0, kLocal, From(PaddedName("CEDAR"), kNodeC)},
                  {0, kLocal, From(PaddedName("ALDER"), kNodeA)},
                  {0, kLocal, From(PaddedName("CEDAR"), kNodeC, 5)},
                  {0, kLocal, From(PaddedName("BIRCH"), kNodeB)}},
                 {StationRow(0, "CEDAR", "02000000000C", 5, "Active", 0),
                  StationRow(0, "ALDER", "02000000000A", 1, "", 0),
                  StationRow(0, "BIRCH", "02000000000B", 1, "", 0)}}),
    [](const auto& info) { return std::string(info.param.what); });

// The columns as a user sees them: headers, widths in pixels and alignment.
TEST(StationListColumns, HeadersWidthsAndAlignment) {
  ui::SetResources(&PellorinResources());
  std::vector<ui::ListColumn> columns;
  RunInDialog(0, [&](TestMonitorDlg& dlg) {
    MutexLock lock(ui::WindowMutex());
    columns = ui::FindWindowState(dlg.m_StationList.m_hWnd)->columns;
  });
  const std::vector<std::pair<std::string, int>> expected = {
      {"#A", 30},     {"Name", 100}, {"Node Address", 100}, {"Minutes Running", 50},
      {"Status", 50}, {"Error", 50}};
  ASSERT_EQ(columns.size(), expected.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].header, expected[i].first) << i;
    EXPECT_EQ(columns[i].width_px, expected[i].second) << i;
    EXPECT_EQ(columns[i].format, LVCFMT_LEFT) << i;
  }
}

TEST(AgeStationList, EveryRowButLocalTurnsInactive) {
  ui::SetResources(&PellorinResources());
  const std::vector<std::string> before = {"", "Active", "Inactive", "Local", "local", "Local "};
  const std::vector<std::string> after = {"Inactive", "Inactive", "Inactive",
                                          "Local",    "Inactive", "Inactive"};
  std::vector<std::string> statuses;
  RunInDialog(0, [&](TestMonitorDlg& dlg) {
    for (std::size_t i = 0; i < before.size(); ++i) {
      LANA_NODE node{};
      dlg.ShowStationDatagram(
          &node, From(PaddedName("S" + std::to_string(i)), {2, 0, 0, 0, 0, UCHAR(i)}, 7, 9));
      dlg.m_StationList.SetItemText(static_cast<int>(i), COL_STATUS, before[i].c_str());
    }
    dlg.AgeStationList();
    for (const ListRow& row : ListRows(dlg.Window())) {
      statuses.push_back(row[COL_STATUS]);
      EXPECT_EQ(row[COL_MINUTES], "7");
      EXPECT_EQ(row[COL_ERROR], "9%");
    }
  });
  EXPECT_EQ(statuses, after);
}

// Every datagram shown marks its row written, also one that changes no text; the ageing pass
// does not, nor another host's datagram that claims this station's node address (counted as
// dropped instead).
TEST(StationListWrites, EveryDatagramShownMarksItsRowAndNothingElseDoes) {
  ui::SetResources(&PellorinResources());
  const std::uint64_t forged_before = ProgramDrops(0, PROGRAM_DROP::FORGED_OWN_NODE);
  RunInDialog(0, [&](TestMonitorDlg& dlg) {
    LANA_NODE node{};
    node.send_dgram = MakeDatagram(kLocal, 0, 0, kNodeC);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the clock's 0
    dlg.ShowStationDatagram(&node, From(PaddedName("ALDER"), kNodeA));
    dlg.ShowStationDatagram(&node, From(PaddedName("ALDER"), kNodeA));  // status now Active
    const std::uint64_t first = ListRowsWritten(dlg.Window()).at(0);
    EXPECT_GT(first, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dlg.ShowStationDatagram(&node, From(PaddedName("ALDER"), kNodeA));  // the same texts
    const std::uint64_t second = ListRowsWritten(dlg.Window()).at(0);
    EXPECT_GT(second, first);

    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dlg.AgeStationList();
    dlg.ShowStationDatagram(&node, From(PaddedName("FORGER"), kNodeC));
    dlg.ShowStationDatagram(&node, From(PaddedName("BIRCH"), kNodeB));
    const std::vector<std::uint64_t> written = ListRowsWritten(dlg.Window());
    ASSERT_EQ(written.size(), 2u) << "the forged datagram made no row";
    EXPECT_EQ(written[0], second);
    EXPECT_GT(written[1], second);
  });
  EXPECT_EQ(ProgramDrops(0, PROGRAM_DROP::FORGED_OWN_NODE), forged_before + 1);
}

// The list holds at most MAX_ROWS rows. Past that a new station takes the place of the row
// that has been "Inactive" longest (heard least recently of those the ageing pass found), and
// never that of a "Local" or "Active" row, nor of one not yet aged.
TEST(StationListBound, NewStationTakesThePlaceOfTheRowInactiveLongest) {
  ui::SetResources(&PellorinResources());
  constexpr int kMax = CStationIndex::MAX_ROWS;
  const auto node_of = [](int i) {
    return sim::NodeAddress{0x02, 0x00, 0x00, 0x01, UCHAR(i >> 8), UCHAR(i)};
  };
  const auto from = [&](int i, WORD minutes = 1) {
    return From(PaddedName("S" + std::to_string(i)), node_of(i), minutes, 0);
  };
  std::vector<ListRow> unaged, replaced, all_live;
  int count_unaged = 0, count_replaced = 0, count_all_live = 0;
  RunInDialog(0, [&](TestMonitorDlg& dlg) {
    LANA_NODE node{};
    node.send_dgram = MakeDatagram(kLocal, 0, 0, {0x02, 0, 0, 0, 0, 0x99});
    // Row 0 is a station of this station's name, "Local".
    dlg.ShowStationDatagram(&node, From(kLocal, node_of(0), 1, 0));
    for (int i = 0; i < kMax; ++i) dlg.ShowStationDatagram(&node, from(i));
    // Full, nothing aged yet: a newcomer is not shown.
    dlg.ShowStationDatagram(&node, from(kMax));
    count_unaged = dlg.m_StationList.GetItemCount();
    unaged = ListRows(dlg.Window());

    dlg.AgeStationList();
    dlg.ShowStationDatagram(&node, from(1, 2));  // row 1 "Active" again, heard last
    dlg.ShowStationDatagram(&node, from(kMax, 7));
    dlg.ShowStationDatagram(&node, from(kMax + 1, 8));
    dlg.ShowStationDatagram(&node, from(kMax, 9));  // finds the row it took
    count_replaced = dlg.m_StationList.GetItemCount();
    replaced = ListRows(dlg.Window());

    // Every row live: no place for a newcomer.
    for (int i = 4; i < kMax; ++i) dlg.ShowStationDatagram(&node, from(i));
    dlg.ShowStationDatagram(&node, from(kMax + 2));
    count_all_live = dlg.m_StationList.GetItemCount();
    all_live = ListRows(dlg.Window());
  });
  const auto has = [](const std::vector<ListRow>& rows, const std::string& node) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const ListRow& r) { return r[COL_NODE] == node; });
  };
  EXPECT_EQ(count_unaged, kMax);
  EXPECT_FALSE(has(unaged, "020000011000"));

  EXPECT_EQ(count_replaced, kMax);
  ASSERT_EQ(replaced.size(), std::size_t{kMax});
  EXPECT_EQ(replaced[0][COL_STATUS], "Local");
  EXPECT_EQ(replaced[1], StationRow(0, "S1", "020000010001", 2, "Active", 0));
  EXPECT_EQ(replaced[2], StationRow(0, "S4096", "020000011000", 9, "Active", 0));
  EXPECT_EQ(replaced[3], StationRow(0, "S4097", "020000011001", 8, "", 0));
  EXPECT_EQ(replaced[4], StationRow(0, "S4", "020000010004", 1, "Inactive", 0));

  EXPECT_EQ(count_all_live, kMax);
  EXPECT_FALSE(has(all_live, "020000011002"));
}

}  // namespace
