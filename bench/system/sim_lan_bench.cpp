// The monitor on the demonstration LAN, in this process, headless, on the real clock: how long
// until every station's row reads "Active", how long the rows take to come back after each
// sweep's dip, and how long the poll ticks take with that many rows.
//   sim_lan_bench [STATIONS] [SECONDS]     (default 1000 stations for 30 s; at most 55 s, since
//                                           the demonstration's stations pause after a minute)
// Exits 1 when a target is missed: every row "Active" within 3 s of the start and within 3 s
// of each sweep, poll tick p99 under 5 ms.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/demo_lan.h"
#include "monitor/monitor_dlg.h"
#include "platform/ui/headless/headless_display.h"
#include "platform/ui/resources.h"
#include "res/resource.h"
#include "tests/support/list_view.h"
#include "tests/support/process_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kAllActiveTargetS = 3.0;
constexpr double kPollP99TargetMs = 5.0;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The monitor dialog with its timer ticks timed.
class TimedMonitorDlg : public CMonitorDlg {
 public:
  std::atomic<HWND> window{nullptr};

  std::vector<double> PollMilliseconds() {
    std::lock_guard lock(mutex_);
    return poll_ms_;
  }
  std::vector<Clock::time_point> SweepEnds() {
    std::lock_guard lock(mutex_);
    return sweep_ends_;
  }

 protected:
  BOOL OnInitDialog() override {
    window = m_hWnd;
    return CMonitorDlg::OnInitDialog();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_TIMER) return CMonitorDlg::WindowProc(message, wParam, lParam);
    const auto start = Clock::now();
    LRESULT result = CMonitorDlg::WindowProc(message, wParam, lParam);
    const auto end = Clock::now();
    std::lock_guard lock(mutex_);
    if (wParam == IDT_POLL) poll_ms_.push_back(1000 * SecondsBetween(start, end));
    if (wParam == IDT_SWEEP) sweep_ends_.push_back(end);
    return result;
  }

 private:
  std::mutex mutex_;
  std::vector<double> poll_ms_;
  std::vector<Clock::time_point> sweep_ends_;
};

// How many rows read "Active" or "Local".
int LiveRows(HWND dialog) {
  int live = 0;
  for (const ListRow& row : ListRows(dialog)) live += row[4] == "Active" || row[4] == "Local";
  return live;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  const int stations = argc > 1 ? std::atoi(argv[1]) : 1000;
  const double seconds = std::min(argc > 2 ? std::atof(argv[2]) : 30.0, 55.0);
  if (stations < 1 || stations > CDemoLan::MAX_STATIONS) return 2;
  ui::SetResources(&PellorinResources());
  ui::HeadlessDisplay display;
  ui::AddWindowObserver(&display);
  const auto start = Clock::now();
  CDemoLan demo(stations);
  TimedMonitorDlg dlg;
  std::thread owner([&] { dlg.DoModal(); });
  while (!dlg.window) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const HWND window = dlg.window;

  // Sampled every 20 ms: when every row (the stations and this station's own) is live.
  const int all = stations + 1;
  std::vector<std::pair<Clock::time_point, bool>> samples;
  while (SecondsBetween(start, Clock::now()) < seconds) {
    samples.emplace_back(Clock::now(), LiveRows(window) == all);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double cpu = CpuSeconds(getpid());
  const double wall = SecondsBetween(start, Clock::now());
  PostMessage(window, WM_CLOSE, 0, 0);
  owner.join();
  ui::RemoveWindowObserver(&display);

  int status = 0;
  const auto first_all = std::find_if(samples.begin(), samples.end(),
                                      [](const auto& sample) { return sample.second; });
  const double to_all = first_all == samples.end() ? -1 : SecondsBetween(start, first_all->first);
  std::printf("%d stations: every row live %.2f s after the start\n", stations, to_all);
  if (to_all < 0 || to_all > kAllActiveTargetS) status = 1;
  for (const Clock::time_point sweep : dlg.SweepEnds()) {
    const auto back = std::find_if(samples.begin(), samples.end(), [&](const auto& sample) {
      return sample.first > sweep && sample.second;
    });
    if (back == samples.end()) continue;  // the run ended first
    const double took = SecondsBetween(sweep, back->first);
    std::printf("  sweep at %.1f s: every row live again %.2f s later\n",
                SecondsBetween(start, sweep), took);
    if (took > kAllActiveTargetS) status = 1;
  }
  const std::vector<double> polls = dlg.PollMilliseconds();
  std::printf("poll ticks: %zu, p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", polls.size(),
              Percentile(polls, 0.5), Percentile(polls, 0.99), Percentile(polls, 1.0));
  if (Percentile(polls, 0.99) >= kPollP99TargetMs) status = 1;
  std::printf("CPU of the process (monitor and simulated stations): %.1f %% of one core\n",
              100 * cpu / wall);
  std::printf("targets (all live within %.0f s, poll p99 < %.0f ms): %s\n", kAllActiveTargetS,
              kPollP99TargetMs, status == 0 ? "met" : "NOT met");
  return status;
}
