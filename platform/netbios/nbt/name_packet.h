// NetBIOS name service packets (RFC 1002 section 4.2) as a B node sends and takes them:
// registration, release and query requests, their answers, and node status. Pure functions
// on byte spans: no sockets, no state. Every packet that arrives is parsed with bounds checks;
// anything this node does not take part in yields nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/netbios/nbt/first_level_name.h"

namespace nbt {

constexpr std::uint16_t kNamePort = 137;

// The TTL, in seconds, of the names this node registers and of its answers to name queries.
constexpr std::uint32_t kNameTtl = 300000;

// The fields of the name service header (RFC 1002 section 4.2.1.1), by their offset.
enum NameHeaderField : std::size_t {
  kNameTrnIdAt = 0,
  kNameFlagsAt = 2,  // OPCODE, NM_FLAGS and RCODE
  kQdCountAt = 4,
  kAnCountAt = 6,
  kNsCountAt = 8,
  kArCountAt = 10,
};
constexpr std::size_t kNameHeaderSize = 12;

enum class NameOpcode : std::uint8_t {
  kQuery = 0,
  kRegistration = 5,
  kRelease = 6,
  kWack = 7,
  kRefresh = 8,
};

constexpr std::uint16_t kTypeNb = 0x0020;      // a name's addresses
constexpr std::uint16_t kTypeNbstat = 0x0021;  // node status

// The name a query asks with to mean every node, a node status request whichever node it is
// sent to: "*" and fifteen zero bytes.
constexpr NetbiosName kWildcardName{'*'};

// NB_FLAGS of an address entry: G for a group name; the owner type bits stay 0, a B node.
constexpr std::uint16_t kNbGroup = 0x8000;
// NAME_FLAGS of a node status entry: G, the name being released, in conflict, and active.
constexpr std::uint16_t kNameGroup = 0x8000;
constexpr std::uint16_t kNameReleasing = 0x1000;
constexpr std::uint16_t kNameConflict = 0x0800;
constexpr std::uint16_t kNameActive = 0x0400;

// RCODE of a negative registration response: the name is held by another node.
constexpr std::uint8_t kActiveError = 0x6;

// What this node needs of a name service packet. For a request, the name and type of its
// question; for a response, those of its first answer record.
struct NamePacket {
  std::uint16_t transaction_id;
  bool response;
  NameOpcode opcode;
  bool broadcast;  // the B flag
  bool recursion_desired;
  std::uint8_t rcode;
  NetbiosName name;
  std::uint16_t type;
};

// Accepts a packet of 12 header bytes and, for a request, a question (QDCOUNT at least 1) or,
// for a response, an answer record (ANCOUNT at least 1), whose name carries no scope and is
// not a compression pointer; its type and class (IN) must lie within the packet. Records
// after the first are not read.
std::optional<NamePacket> ParseNamePacket(std::span<const std::uint8_t> packet);

// The NB_FLAGS of the first address entry of the NB record whose name starts at `record_at`
// (a whole name or a compression pointer), when the record's head and that entry lie within
// the packet and RDLENGTH holds the entry.
std::optional<std::uint16_t> FirstAddressEntryFlags(std::span<const std::uint8_t> packet,
                                                    std::size_t record_at);

// A name registration or release request (broadcast), or a refresh: the question and one
// additional record giving the name's owner address (host byte order) and kind.
std::vector<std::uint8_t> BuildNameRequest(NameOpcode opcode, std::uint16_t transaction_id,
                                           const NetbiosName& name, bool group,
                                           std::uint32_t address, std::uint32_t ttl);

// The negative registration response with which the holder of a unique name refuses it.
std::vector<std::uint8_t> BuildNegativeRegistrationResponse(std::uint16_t transaction_id,
                                                            const NetbiosName& name,
                                                            std::uint32_t address);

// The positive answer to a name query: this node holds the name at `address`.
std::vector<std::uint8_t> BuildPositiveQueryResponse(const NamePacket& query, bool group,
                                                     std::uint32_t address);

struct StatusName {
  NetbiosName name;
  bool group;
};

// A broadcast name query for `name` (B and RD set), as a B node asks who holds it.
std::vector<std::uint8_t> BuildNameQueryRequest(std::uint16_t transaction_id,
                                                const NetbiosName& name);

// A node status request for `name` (no flags), sent to one node's address.
std::vector<std::uint8_t> BuildNodeStatusRequest(std::uint16_t transaction_id,
                                                 const NetbiosName& name);

// What a node status response tells: the names the node holds, active and neither in
// conflict nor being released, in the order it lists them.
struct NodeStatus {
  std::uint16_t transaction_id;
  std::vector<StatusName> names;
};

// Accepts a positive node status response whose answer record (as ParseNamePacket takes it)
// is of type NBSTAT, with RDLENGTH within the packet and every one of its NUM_NAMES entries
// within RDLENGTH. NUM_NAMES is one byte: at most 255 names. The statistics after the names
// are not read.
std::optional<NodeStatus> ParseNodeStatusResponse(std::span<const std::uint8_t> packet);

// The answer to a node status request: the names this node holds on the interface, and the
// interface's hardware address as unit id.
std::vector<std::uint8_t> BuildNodeStatusResponse(const NamePacket& request,
                                                  const std::vector<StatusName>& names,
                                                  std::span<const std::uint8_t, 6> unit_id);

}  // namespace nbt
