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

// NB_FLAGS of an address entry: G for a group name; the owner type bits stay 0, a B node.
constexpr std::uint16_t kNbGroup = 0x8000;
// NAME_FLAGS of a node status entry: G, and the name being active.
constexpr std::uint16_t kNameGroup = 0x8000;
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

// The answer to a node status request: the names this node holds on the interface, and the
// interface's hardware address as unit id.
std::vector<std::uint8_t> BuildNodeStatusResponse(const NamePacket& request,
                                                  const std::vector<StatusName>& names,
                                                  std::span<const std::uint8_t, 6> unit_id);

}  // namespace nbt
