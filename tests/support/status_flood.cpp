#include "tests/support/status_flood.h"

#include "tests/support/rfc1002_datagram.h"

namespace {

// A DIRECT_GROUP datagram to the group name carrying the status of station `name` with node
// address `node` (6 bytes): 5 minutes, 1 % errors.
std::string StatusDatagramHex(std::uint32_t source_ip, const std::string& name,
                              const std::string& node) {
  std::string dgram(name);
  dgram.resize(15, ' ');
  dgram += '\x02';
  dgram += std::string("\x05\x00\x01", 3) + std::string(4, '\0') + node + std::string(1, '\0');
  return DirectGroupDatagramHex(source_ip, 0x0505, "FLOOD          \x20", "BrumwickPELLORIN",
                                dgram);
}

}  // namespace

std::vector<std::string> StatusFloodCommand(const std::string& ns, std::uint32_t source_ip,
                                            long rate, double seconds) {
  const std::string fixed =
      StatusDatagramHex(source_ip, "FLOOD", std::string("\x02\xff\x00\x00\x00\x01", 6));
  const std::string varying =
      StatusDatagramHex(source_ip, "FLOODNEW", std::string("\x02\xfe\x00\x00\x00\x00", 6));
  // The counter goes into the last four bytes of the node address: user data ends the packet,
  // and the node address ends one byte before the user data does.
  const std::size_t counter_offset = varying.size() / 2 - 1 - 4;
  const std::string broadcast = "10.213.0.255";
  return {"ip",
          "netns",
          "exec",
          ns,
          UDP_PEER,
          "flood",
          broadcast,
          "138",
          "138",
          std::to_string(rate),
          std::to_string(seconds),
          fixed,
          varying,
          std::to_string(counter_offset)};
}
