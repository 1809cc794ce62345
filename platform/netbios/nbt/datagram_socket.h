// The UDP sockets of NetBIOS over TCP/IP: one on the datagram port (138), one on the name
// service port (137). Each is shared with other programs that share it (SO_REUSEADDR), able to
// broadcast, and tells on which interface each packet arrived and from where.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/netbios/nbt/datagram_packet.h"
#include "platform/netbios/nbt/service_failure.h"

namespace nbt {

struct PortOpening {
  int fd;                  // -1 on failure
  std::string problem;     // on failure: the cause, and on a second line the fix
  ServiceFailure cause{};  // on failure
};

PortOpening OpenPort(std::uint16_t port);

// Sends packet from source to destination:port out of the interface ifindex.
bool SendOnInterface(int fd, int ifindex, in_addr source, in_addr destination, std::uint16_t port,
                     std::span<const std::uint8_t> packet);

// Packets read in one go, each with the index of the interface it arrived on and its sender.
struct ReceiveBatch {
  static constexpr std::size_t kPackets = 32;
  static constexpr std::size_t kPacketBytes = 1500;
  std::uint8_t bytes[kPackets][kPacketBytes];
  std::size_t sizes[kPackets];
  int ifindex[kPackets];
  std::uint32_t source_ip[kPackets];  // IPv4 address of the sender, host byte order
  std::uint16_t source_port[kPackets];
};

// Reads the packets waiting on fd without blocking; returns how many (0 when none).
std::size_t ReceivePackets(int fd, ReceiveBatch& batch);

}  // namespace nbt
