#include "report/program_counters.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr std::size_t LANAS = 256;
constexpr std::size_t REASONS = static_cast<std::size_t>(PROGRAM_DROP::COUNT);

std::atomic<std::uint64_t> g_drops[LANAS][REASONS];
std::atomic<std::uint64_t> g_tick_buckets[POLL_TICK_BUCKETS.size() + 1];
std::atomic<std::uint64_t> g_tick_count;
std::atomic<std::uint64_t> g_tick_nanoseconds;

}  // namespace

void CountProgramDrop(std::uint8_t lana_num, PROGRAM_DROP reason) {
  g_drops[lana_num][static_cast<std::size_t>(reason)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ProgramDrops(std::uint8_t lana_num, PROGRAM_DROP reason) {
  return g_drops[lana_num][static_cast<std::size_t>(reason)].load(std::memory_order_relaxed);
}

void RecordPollTick(std::uint64_t nanoseconds) {
  const double seconds = static_cast<double>(nanoseconds) / 1e9;
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(POLL_TICK_BUCKETS.begin(), POLL_TICK_BUCKETS.end(), seconds) -
      POLL_TICK_BUCKETS.begin());
  g_tick_buckets[bucket].fetch_add(1, std::memory_order_relaxed);
  g_tick_nanoseconds.fetch_add(nanoseconds, std::memory_order_relaxed);
  g_tick_count.fetch_add(1, std::memory_order_relaxed);
}

// Each figure is read on its own: a reading may fall between a tick's bucket and its count.
POLL_TICK_TIMES ReadPollTickTimes() {
  POLL_TICK_TIMES times;
  for (std::size_t i = 0; i < times.counts.size(); ++i)
    times.counts[i] = g_tick_buckets[i].load(std::memory_order_relaxed);
  times.count = g_tick_count.load(std::memory_order_relaxed);
  times.sum_seconds = static_cast<double>(g_tick_nanoseconds.load(std::memory_order_relaxed)) / 1e9;
  return times;
}
