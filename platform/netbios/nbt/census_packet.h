// What the census takes from the packets that arrive anyway (name_census.h): a name a host
// says it holds on 137, and on 138 a datagram's source name and, when its user data is a
// browser announcement (a mailslot write of an SMB transaction to \MAILSLOT\BROWSE), the
// announced server type and comment. Pure functions on parsed packets and byte spans, every
// field bounds-checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/netbios/nbt/datagram_packet.h"
#include "platform/netbios/nbt/name_census.h"
#include "platform/netbios/nbt/name_packet.h"

namespace nbt {

// A name registration, refresh or release request, or a positive answer to a query or a
// registration: the name, its group flag (NB_FLAGS of the address record: a request's first
// additional record, a response's first answer) and how it was heard. Anything else, the name
// "*", and an address record without an address entry, yield nothing.
std::optional<HeardName> HeardInNamePacket(const NamePacket& packet);

struct BrowserAnnouncement {
  std::uint32_t server_type;
  std::string_view comment;  // points into the packet; up to its terminating zero
};

// A host or local master announcement in a datagram's user data.
std::optional<BrowserAnnouncement> ParseBrowserAnnouncement(std::span<const std::uint8_t> data);

// What the census hears of the host at `address` in a packet that arrived on 137.
void TakeNamePacketIntoCensus(NameCensus& census, std::uint32_t address, const NamePacket& packet,
                              std::uint64_t now_ms);

// What the census hears of the host at `address` in a whole datagram that arrived on 138.
void TakeDatagramIntoCensus(NameCensus& census, std::uint32_t address,
                            const DirectDatagram& datagram, std::uint64_t now_ms);

}  // namespace nbt
