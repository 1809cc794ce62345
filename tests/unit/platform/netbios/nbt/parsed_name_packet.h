// A name service packet parsed as the service parses it, for tests that look at one packet at a
// time: the packet, or nothing when ParseNamePacket refuses it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/netbios/nbt/name_packet.h"

namespace nbt {

inline std::optional<NamePacket> ParsedNamePacket(std::span<const std::uint8_t> bytes) {
  NamePacket packet;
  if (!ParseNamePacket(bytes, packet)) return std::nullopt;
  return packet;
}

}  // namespace nbt
