// The census alone on the packets of the census flood (bench/lan/monitor_lan_scale census): the
// cost per packet of reading it and recording it into a full census, 1,000 addresses sending
// in turn, without sockets. At 10,000 packets a second, 100 ns a packet is 0.1 % of one core.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/netbios/nbt/census_packet.h"
#include "platform/netbios/nbt/name_packet.h"
#include "tests/support/browser_announcement.h"
#include "tests/support/padded_name.h"

namespace {

constexpr int kAddresses = 1000;

std::string HostName(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "HOST%04d", index);
  return text;
}

// As the flood sends them: its own name, the workgroup, names never sent before.
void BM_CensusNamePackets(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> own, workgroup;
  for (int i = 0; i < kAddresses; ++i) {
    own.push_back(nbt::BuildNameRequest(nbt::NameOpcode::kRegistration, 1,
                                        PaddedName(HostName(i), 0), false, 0x0AD60001 + i, 300000));
    workgroup.push_back(nbt::BuildNameRequest(
        nbt::NameOpcode::kRegistration, 1, PaddedName("FLOODWG", 0), true, 0x0AD60001 + i, 300000));
  }
  nbt::NameCensus census;
  // Parsed into the same packet each time, as the service parses into its batch's slots.
  nbt::NamePacket parsed;
  std::uint64_t now_ms = 0, sent = 0;
  for (auto _ : state) {
    const int host = static_cast<int>(sent % kAddresses);
    const auto kind = sent / kAddresses % 3;
    std::vector<std::uint8_t>& packet = kind == 1 ? workgroup[host] : own[host];
    if (kind == 2) packet[13 + 2 * 12] = static_cast<std::uint8_t>('A' + sent % 16);
    // Parsed once, whole, as the service parses every packet on 137 before the census sees it.
    if (!nbt::ParseNamePacket(packet, parsed)) state.SkipWithError("refused");
    nbt::TakeNamePacketIntoCensus(census, 0x0AD60001 + host, parsed, now_ms);
    now_ms += sent++ % 10 == 0;  // 10,000 a second
  }
  state.counters["hosts"] = static_cast<double>(census.hosts.size());
  state.counters["turned_away"] = static_cast<double>(census.hosts_turned_away);
}
BENCHMARK(BM_CensusNamePackets);

// Host announcements on 138, each parsed as the service parses every datagram.
void BM_CensusAnnouncements(benchmark::State& state) {
  std::vector<std::array<std::uint8_t, nbt::kMaxDirectDatagram>> packets(kAddresses);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < kAddresses; ++i) {
    const auto data =
        BrowserAnnouncementData(kHostAnnouncementOpcode, HostName(i), 0x00011003, "census flood");
    nbt::DirectDatagram datagram{};
    datagram.msg_type = nbt::kDirectGroup;
    datagram.source_ip = 0x0AD60001 + i;
    datagram.source_port = nbt::kDatagramPort;
    datagram.source_name = PaddedName(HostName(i), 0);
    datagram.destination_name = PaddedName("FLOODWG", 0x1D);
    datagram.user_data = data;
    sizes.push_back(nbt::BuildDirectDatagram(datagram, packets[i]));
  }
  nbt::NameCensus census;
  std::uint64_t now_ms = 0, sent = 0;
  for (auto _ : state) {
    const int host = static_cast<int>(sent % kAddresses);
    const auto datagram = nbt::ParseWholeDatagram({packets[host].data(), sizes[host]});
    nbt::TakeDatagramIntoCensus(census, 0x0AD60001 + host, *datagram, now_ms);
    now_ms += sent++ % 10 == 0;
  }
  state.counters["hosts"] = static_cast<double>(census.hosts.size());
}
BENCHMARK(BM_CensusAnnouncements);

}  // namespace

BENCHMARK_MAIN();
