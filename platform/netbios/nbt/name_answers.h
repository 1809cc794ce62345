// How this B node answers a name service request that arrived on one of its LANAs, from the
// names the LANA holds and its interface: a name query for a held name gets a positive answer
// (every member answers for a group name), a node status request for "*" or a held name gets
// the name table with the hardware address, and another node's registration of a unique name
// it holds is refused. Anything else gets no answer. Besides the LANA's table the station holds
// its computer name as workstation name (suffix 0x00); letters match in either case.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/netbios/nbt/interfaces.h"
#include "platform/netbios/nbt/name_packet.h"
#include "platform/netbios/nbt/name_table.h"

namespace nbt {

std::optional<std::vector<std::uint8_t>> AnswerNameRequest(const NamePacket& request,
                                                           const NameTable& names,
                                                           const InterfaceInfo& link);

}  // namespace nbt
