// The monitor's per-datagram and per-tick work: entering a datagram in a station list of 10 to
// 4,096 rows, a new station appended or taking the place of an inactive one, and one poll tick
// over 16 adapters against a service that costs nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/ui/resources.h"
#include "res/resource.h"
#include "tests/support/immediate_service.h"
#include "tests/support/sim_lan.h"
#include "tests/support/station_thread.h"

namespace {

const LANA_NODE& LocalRecord() {
  static const LANA_NODE node = [] {
    LANA_NODE n{};
    WriteName(n.send_dgram.station_name, PaddedName("LOCAL"));
    return n;
  }();
  return node;
}

// The datagram of station `index`.
STATUS_DGRAM DatagramFrom(int index) {
  const sim::NodeAddress address = {0x02,
                                    0,
                                    0,
                                    static_cast<UCHAR>(index >> 16),
                                    static_cast<UCHAR>(index >> 8),
                                    static_cast<UCHAR>(index)};
  return MakeDatagram(PaddedName("STATION"), 100, 1, address);
}

// Runs body in a monitor dialog whose list holds `rows` stations.
void WithRows(int rows, const std::function<void(TestMonitorDlg&)>& body) {
  ui::SetResources(&PellorinResources());
  RunInDialog(0, [&](TestMonitorDlg& dlg) {
    for (int i = 0; i < rows; ++i) dlg.ShowStationDatagram(&LocalRecord(), DatagramFrom(i));
    body(dlg);
  });
}

// The datagram of the station in the last row: its row is found and its cells updated.
void BM_DatagramForLastRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  WithRows(rows, [&](TestMonitorDlg& dlg) {
    const STATUS_DGRAM last = DatagramFrom(rows - 1);
    for (auto _ : state) dlg.ShowStationDatagram(&LocalRecord(), last);
  });
}
BENCHMARK(BM_DatagramForLastRow)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(CStationIndex::MAX_ROWS)
    ->Unit(benchmark::kMicrosecond);

// A station not in the list while it has room: a row is appended. The list is emptied, outside
// the timing, whenever it is full.
void BM_DatagramAppendingARow(benchmark::State& state) {
  WithRows(0, [&](TestMonitorDlg& dlg) {
    int next = 0;
    for (auto _ : state) {
      dlg.ShowStationDatagram(&LocalRecord(), DatagramFrom(next++));
      if (next % CStationIndex::MAX_ROWS == 0) {
        state.PauseTiming();
        dlg.m_StationList.DeleteAllItems();
        dlg.m_StationIndex.Clear();
        state.ResumeTiming();
      }
    }
  });
}
BENCHMARK(BM_DatagramAppendingARow)->Unit(benchmark::kMicrosecond);

// A station not in a full list whose rows are all "Inactive": it takes the place of the row
// heard least recently. Every row has been replaced once after MAX_ROWS newcomers; the list is
// then aged again outside the timing.
void BM_DatagramReplacingTheLongestInactiveRow(benchmark::State& state) {
  WithRows(CStationIndex::MAX_ROWS, [&](TestMonitorDlg& dlg) {
    dlg.AgeStationList();
    int next = CStationIndex::MAX_ROWS;
    for (auto _ : state) {
      dlg.ShowStationDatagram(&LocalRecord(), DatagramFrom(next++));
      if (next % CStationIndex::MAX_ROWS == 0) {
        state.PauseTiming();
        dlg.AgeStationList();
        state.ResumeTiming();
      }
    }
  });
}
BENCHMARK(BM_DatagramReplacingTheLongestInactiveRow)->Unit(benchmark::kMicrosecond);

// One poll tick over 16 adapters whose receives have all completed without data: every slot of
// every LANA is checked, its block prepared and a receive posted again.
void BM_PollTickOver16Lanas(benchmark::State& state) {
  ui::SetResources(&PellorinResources());
  auto previous = InstallNetbiosService(std::make_unique<ImmediateService>());
  RunInDialog(0, [&](TestMonitorDlg& dlg) {
    const ADAPTER_STATUS status{};
    for (int lana = 0; lana < 16; ++lana)
      dlg.AppendLanaNode(static_cast<UCHAR>(lana), 1, PaddedName("LOCAL").data(), status, 0, 0);
    for (auto _ : state) dlg.PollReceives();
  });
  InstallNetbiosService(std::move(previous));
}
BENCHMARK(BM_PollTickOver16Lanas)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
