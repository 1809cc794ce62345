// libFuzzer target: the parsers of both ports on arbitrary bytes. Whatever the datagram parser
// accepts must point inside the input and build back into a packet it accepts again; whatever
// the name service parser accepts must get an answer (if any) that parses as a response.
#include <arpa/inet.h>

#include <cstdlib>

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

void CheckNamePacket(std::span<const std::uint8_t> packet) {
  const auto request = ParseNamePacket(packet);
  if (!request) return;
  InterfaceInfo link{};
  link.address.s_addr = htonl(0x0AD50007);
  const auto answer = AnswerNameRequest(*request, Table(), link);
  if (!answer) return;
  const auto parsed = ParseNamePacket(*answer);
  if (!parsed || !parsed->response || parsed->transaction_id != request->transaction_id)
    std::abort();
}

}  // namespace
}  // namespace nbt

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> packet(data, size);
  nbt::CheckDatagram(packet);
  nbt::CheckNamePacket(packet);
  return 0;
}
