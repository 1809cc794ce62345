// The datagram parser alone on the packets of the absorb flood: its share of the cost of a
// hostile packet, without sockets.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/netbios/nbt/datagram_packet.h"
#include "platform/netbios/nbt/redirector_name.h"

namespace {

// A group name the station does not have.
constexpr NetbiosName kOtherGroup = {'S', 'o', 'm', 'e', 'O', 't', 'h', 'e',
                                     'r', 'G', 'r', 'o', 'u', 'p', 'N', 'm'};

std::vector<std::uint8_t> Valid() {
  nbt::DirectDatagram datagram{};
  datagram.msg_type = nbt::kDirectGroup;
  datagram.source_name = nbt::RedirectorName("FLOODER");
  datagram.destination_name = kOtherGroup;
  static const std::uint8_t data[30] = {};
  datagram.user_data = data;
  std::array<std::uint8_t, nbt::kMaxDirectDatagram> out;
  return {out.begin(), out.begin() + nbt::BuildDirectDatagram(datagram, out)};
}

void ParseWellFormed(benchmark::State& state) {
  const auto packet = Valid();
  for (auto _ : state) benchmark::DoNotOptimize(nbt::ParseDirectDatagram(packet));
}
BENCHMARK(ParseWellFormed);

void ParseBadLetterInDestination(benchmark::State& state) {
  auto packet = Valid();
  packet[14 + 34 + 30] = 'Z';
  for (auto _ : state) benchmark::DoNotOptimize(nbt::ParseDirectDatagram(packet));
}
BENCHMARK(ParseBadLetterInDestination);

}  // namespace

BENCHMARK_MAIN();
