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

constexpr std::size_t kNameHeaderSize = 12;  // RFC 1002 section 4.2.1.1

enum class NameOpcode : std::uint8_t {
  kQuery = 0,
  kRegistration = 5,
  kRelease = 6,
  kWack = 7,
  kRefresh = 8,
  kRefreshAlternative = 9,  // a refresh as some nodes number it
  kMultihomedRegistration = 15,
};

constexpr std::uint16_t kTypeNb = 0x0020;      // a name's addresses
constexpr std::uint16_t kTypeNbstat = 0x0021;  // node status

// The name a query asks with to mean every node, a node status request whichever node it is
// sent to: "*" and fifteen zero bytes.
constexpr NetbiosName kWildcardName{'*'};

// An address entry of an NB record's RDATA: NB_FLAGS and NB_ADDRESS. The records this node
// sends carry one, so their RDLENGTH is this size.
constexpr std::uint16_t kAddressEntrySize = 6;
// NB_FLAGS of an address entry: G for a group name; the owner type bits stay 0, a B node.
constexpr std::uint16_t kNbGroup = 0x8000;

// An entry of a node status response's name array: the name as is, NAME_FLAGS.
constexpr std::size_t kStatusEntrySize = NCBNAMSZ + 2;
// NAME_FLAGS of a node status entry: G, the name being released, in conflict, and active.
constexpr std::uint16_t kNameGroup = 0x8000;
constexpr std::uint16_t kNameReleasing = 0x1000;
constexpr std::uint16_t kNameConflict = 0x0800;
constexpr std::uint16_t kNameActive = 0x0400;

// RCODE of a negative registration response: the name is held by another node.
constexpr std::uint8_t kActiveError = 0x6;

// A question entry; its class is IN.
struct NameQuestion {
  NetbiosName name;
  std::uint16_t type;
};

// A resource record; its class is IN, its name resolved when it was a compression pointer.
struct NameRecord {
  NetbiosName name;
  std::uint16_t type;
  std::uint32_t ttl;
  std::span<const std::uint8_t> data;  // RDATA, pointing into the parsed packet
};

// A whole name service packet: the header and every entry of its four sections. A receiver
// keeps one per packet it holds and parses into it again and again, so that the sections keep
// their room and a packet costs no allocation.
struct NamePacket {
  std::uint16_t transaction_id;
  bool response;
  NameOpcode opcode;
  bool broadcast;  // the B flag
  bool recursion_desired;
  std::uint8_t rcode;
  // What the packet is about: the name and type of a request's first question or of a
  // response's first answer.
  NetbiosName name;
  std::uint16_t type;
  std::vector<NameQuestion> questions;
  std::vector<NameRecord> answers;
  std::vector<NameRecord> authority;
  std::vector<NameRecord> additional;
};

// Parses `bytes` into `packet`, replacing what it held, and tells whether it accepts them: a
// packet whose header and every question and record its four counts announce lie within it
// (bytes after the last are ignored), that has something to be about: a request at least one
// question, a response at least one answer. Every name is without scope; a question's is
// whole, a record's whole or a compression pointer to a whole name in the packet. Every class
// is IN. A refused packet leaves `packet` holding nothing to be used.
bool ParseNamePacket(std::span<const std::uint8_t> bytes, NamePacket& packet);

struct AddressEntry {
  std::uint16_t flags;    // NB_FLAGS
  std::uint32_t address;  // host byte order
};

// The first address entry of an NB record, when its RDATA holds one.
std::optional<AddressEntry> FirstAddressEntry(const NameRecord& record);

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

// Reads a positive node status response (a query response of type NBSTAT): the names of its
// first answer's RDATA. NUM_NAMES is one byte: at most 255 names; each must lie within
// RDLENGTH. The statistics after the names are not read.
std::optional<NodeStatus> ParseNodeStatusResponse(const NamePacket& packet);

// The answer to a node status request: the names this node holds on the interface, and the
// interface's hardware address as unit id.
std::vector<std::uint8_t> BuildNodeStatusResponse(const NamePacket& request,
                                                  const std::vector<StatusName>& names,
                                                  std::span<const std::uint8_t, 6> unit_id);

}  // namespace nbt
