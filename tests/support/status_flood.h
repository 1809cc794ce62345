// A host that floods the group name with valid status datagrams: udp_peer's flood, sent from
// the datagram port to the LAN's broadcast address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command that floods from namespace ns (whose address is source_ip) at `rate` datagrams a
// second for `seconds`: every other datagram from station "FLOOD" (node 02FF00000001), the rest
// each from a node address never seen before (02FE and a counter). It prints how many it sent.
std::vector<std::string> StatusFloodCommand(const std::string& ns, std::uint32_t source_ip,
                                            long rate, double seconds);

// The node address text of the flood's one fixed station.
inline constexpr char kFloodNode[] = "02FF00000001";
