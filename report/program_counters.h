// What the program counts of its own handling of datagrams, for the metrics: the datagrams it
// drops after the service delivered them, and how long each poll tick takes. Counted on the
// list's thread, read from any; lock-free, so counting costs a tick next to nothing.
#pragma once

#include <array>
#include <cstdint>

enum class PROGRAM_DROP {
  TOO_SHORT,        // too short to carry a node address
  FORGED_OWN_NODE,  // another host's datagram that claims this station's node address
  COUNT,            // how many reasons there are: stays last
};

// The upper bounds of the poll tick histogram's buckets, in seconds (the last bucket, +Inf, is
// implied).
inline constexpr std::array<double, 10> POLL_TICK_BUCKETS = {0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                             0.005,  0.01,    0.025,  0.05,  0.1};

struct POLL_TICK_TIMES {
  std::array<std::uint64_t, POLL_TICK_BUCKETS.size() + 1> counts{};  // per bucket, not summed
  std::uint64_t count = 0;
  double sum_seconds = 0;
};

void CountProgramDrop(std::uint8_t lana_num, PROGRAM_DROP reason);
std::uint64_t ProgramDrops(std::uint8_t lana_num, PROGRAM_DROP reason);

void RecordPollTick(std::uint64_t nanoseconds);
POLL_TICK_TIMES ReadPollTickTimes();
