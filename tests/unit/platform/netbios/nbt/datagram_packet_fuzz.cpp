// libFuzzer target: the parsers of both ports on arbitrary bytes. Whatever the datagram parser
// accepts must point inside the input and build back into a packet it accepts again; a name
// service packet is parsed once, as the service does, and what the parser accepts must have
// every record's data inside the input, the counts it announced, and get an answer (if any)
// that parses as a response. The census takes every input as a packet of both ports, and as a
// datagram's user data: what it parses points inside the input, and the census it fills stays
// within its size. The census query takes every input as an answer to its round from one of
// two hosts: it never asks more hosts or sends more requests than its bounds, and a node
// status answer never lists more names than it can carry.
#include <arpa/inet.h>

#include <cstdlib>

#include "platform/netbios/nbt/census_packet.h"
#include "platform/netbios/nbt/census_query.h"
#include "platform/netbios/nbt/datagram_packet.h"
#include "platform/netbios/nbt/name_answers.h"
#include "platform/netbios/nbt/name_packet.h"

namespace nbt {
namespace {

void CheckDatagram(std::span<const std::uint8_t> packet) {
  const auto datagram = ParseDirectDatagram(packet);
  if (!datagram) return;
  const auto& user = datagram->user_data;
  if (!user.empty() &&
      (user.data() < packet.data() || user.data() + user.size() > packet.data() + packet.size()))
    std::abort();
  if (user.size() > kMaxUserData) return;
  std::array<std::uint8_t, kMaxDirectDatagram> rebuilt;
  const std::size_t rebuilt_size = BuildDirectDatagram(*datagram, rebuilt);
  const auto again = ParseDirectDatagram({rebuilt.data(), rebuilt_size});
  if (!again || again->source_name != datagram->source_name ||
      again->destination_name != datagram->destination_name ||
      again->user_data.size() != user.size())
    std::abort();
}

// A station holding its own name and the group name, on 10.213.0.7.
const NameTable& Table() {
  static const NameTable table = [] {
    NetbiosName station;
    station.fill(' ');
    station[0] = 'A';
    station[15] = 0x02;
    NameTable t = MakeNameTable(station);
    NetbiosName group{'B', 'r', 'u', 'm', 'w', 'i', 'c', 'k',
                      'P', 'E', 'L', 'L', 'O', 'R', 'I', 'N'};
    UCHAR number = 0;
    AddGroupName(t, group, number);
    return t;
  }();
  return table;
}

bool Inside(const void* part, std::size_t size, std::span<const std::uint8_t> packet) {
  const auto* at = static_cast<const std::uint8_t*>(part);
  return size == 0 || (at >= packet.data() && at + size <= packet.data() + packet.size());
}

// Reads a 16-bit count of the header as the parser should have.
std::size_t HeaderCount(std::span<const std::uint8_t> packet, std::size_t at) {
  return static_cast<std::size_t>(packet[at] << 8 | packet[at + 1]);
}

void CheckParsedWhole(const NamePacket& parsed, std::span<const std::uint8_t> packet) {
  if (parsed.questions.size() != HeaderCount(packet, 4) ||
      parsed.answers.size() != HeaderCount(packet, 6) ||
      parsed.authority.size() != HeaderCount(packet, 8) ||
      parsed.additional.size() != HeaderCount(packet, 10))
    std::abort();
  for (const auto* section : {&parsed.answers, &parsed.authority, &parsed.additional})
    for (const NameRecord& record : *section)
      if (!Inside(record.data.data(), record.data.size(), packet)) std::abort();
}

void CheckNamePacket(const NamePacket& request) {
  InterfaceInfo link{};
  link.address.s_addr = htonl(0x0AD50007);
  const auto answer = AnswerNameRequest(request, Table(), link);
  if (!answer) return;
  NamePacket parsed;
  if (!ParseNamePacket(*answer, parsed) || !parsed.response ||
      parsed.transaction_id != request.transaction_id)
    std::abort();
}

// One census over the whole run, each input from a new address (as a flood would come), so
// that it fills up and its bounds are met.
void CheckCensus(std::span<const std::uint8_t> packet, const NamePacket* name_packet) {
  static NameCensus census;
  static std::uint32_t address = 0x0A000000;
  static std::uint64_t now_ms = 0;
  ++address;
  now_ms += 7;
  if (name_packet) TakeNamePacketIntoCensus(census, address, *name_packet, now_ms);
  if (const auto datagram = ParseWholeDatagram(packet))
    TakeDatagramIntoCensus(census, address % 512, *datagram, now_ms);
  if (const auto announcement = ParseBrowserAnnouncement(packet))
    if (!Inside(announcement->comment.data(), announcement->comment.size(), packet)) std::abort();
  if (census.hosts.size() > kCensusMaxHosts) std::abort();
  for (const auto& host : census.hosts)
    if (host.names.size() > kCensusMaxNames || host.comment.size() > kCensusMaxComment)
      std::abort();
}

// One round over the whole run from 10.213.0.7/24, its broadcast query sent with transaction
// id 1 (the seeds answer it), and its clock standing still so that the round stays open.
void CheckQueryAnswer(const NamePacket* packet) {
  static CensusQuery query;
  static NameCensus census;
  static std::uint16_t next_id = 1;
  static std::uint32_t answers = 0;
  static const std::optional<InterfaceInfo> link = [] {
    InterfaceInfo info{};
    info.address.s_addr = htonl(0x0AD50007);
    info.netmask.s_addr = htonl(0xFFFFFF00);
    info.broadcast.s_addr = htonl(0x0AD500FF);
    return info;
  }();
  static std::uint64_t sent = StepCensusQuery(query, link, 0, next_id).packets.size();
  if (packet) {
    if (const auto status = ParseNodeStatusResponse(*packet))
      if (status->names.size() > 255) std::abort();
    TakeQueryAnswer(query, census, 0x0AD50001 + answers++ % 2, *packet, 0);
  }
  sent += StepCensusQuery(query, link, 0, next_id).packets.size();
  if (query.hosts.size() > kMaxAskedHosts || sent > 1 + kMaxAskedHosts * kStatusRequests)
    std::abort();
  for (const auto& host : census.hosts)
    if (host.names.size() > kCensusMaxNames) std::abort();
}

}  // namespace
}  // namespace nbt

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> packet(data, size);
  nbt::CheckDatagram(packet);
  // One packet parsed into over the whole run, as the service parses into its batch's slots:
  // nothing of an earlier input may stay in it.
  static nbt::NamePacket parsed;
  const nbt::NamePacket* name_packet = nbt::ParseNamePacket(packet, parsed) ? &parsed : nullptr;
  if (name_packet) {
    nbt::CheckParsedWhole(*name_packet, packet);
    nbt::CheckNamePacket(*name_packet);
  }
  nbt::CheckCensus(packet, name_packet);
  nbt::CheckQueryAnswer(name_packet);
  return 0;
}
