// Asking a LANA's subnet once for its NetBIOS hosts when the LANA comes up (the service's
// start, its interface back, a new address), so that the census names hosts that already run
// within seconds instead of when each next speaks on its own.
//
// A round sends one broadcast name query for "*" (every B node answers it) to the LANA's
// broadcast address. Each address of the LANA's subnet that answers within kAnswerWindowMs
// gets a node status request, one request every kStatusSpacingMs across the round, and one
// more kStatusRetryMs later if it has not answered: at most kStatusRequests requests per host,
// kMaxAskedHosts hosts per round. The names its node status answer lists enter the census.
// Only answers to the round's own transaction ids count, a status answer only from the
// address it was asked of and only once; anything else changes nothing. A new round starts
// when the LANA is up on an address the last round did not ask from, but never sooner than
// kRoundSpacingMs after the last one began. Nothing else is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/netbios/nbt/interfaces.h"
#include "platform/netbios/nbt/name_census.h"
#include "platform/netbios/nbt/name_packet.h"

namespace nbt {

constexpr std::uint64_t kAnswerWindowMs = 2000;
constexpr std::uint64_t kStatusSpacingMs = 20;
constexpr std::uint64_t kStatusRetryMs = 1000;
constexpr std::uint8_t kStatusRequests = 2;
constexpr std::size_t kMaxAskedHosts = kCensusMaxHosts;
constexpr std::uint64_t kRoundSpacingMs = 30000;

// A host that answered the round's broadcast query, and its node status request.
struct AskedHost {
  std::uint32_t address;  // host byte order
  std::uint16_t transaction_id;
  std::uint8_t requests_sent = 0;
  std::uint64_t last_request_ms = 0;
  bool answered = false;
};

// One LANA's rounds.
struct CensusQuery {
  std::optional<std::uint32_t> asked_from;  // the address the round asked from; none while down
  std::optional<std::uint64_t> round_started_ms;
  std::uint16_t query_id = 0;  // transaction id of the round's broadcast query
  std::uint32_t netmask = 0;   // of the subnet asked, host byte order
  std::vector<AskedHost> hosts;
  std::uint64_t next_status_ms = 0;  // no status request before then
};

struct QueryPacket {
  std::uint32_t destination;  // host byte order; the name service port
  std::vector<std::uint8_t> bytes;
};

struct QueryStep {
  std::vector<QueryPacket> packets;      // to send now
  std::optional<std::uint64_t> next_ms;  // when to step again; none: when the link changes
};

// What the LANA on `link` (none while it is down) sends at now_ms; starts a round when it has
// come up. Requests take their transaction ids from `next_transaction_id`.
QueryStep StepCensusQuery(CensusQuery& query, const std::optional<InterfaceInfo>& link,
                          std::uint64_t now_ms, std::uint16_t& next_transaction_id);

// A response on the name service port from `address`: a positive answer to the round's
// broadcast query makes the address one to ask for its status; the node status answer to
// the request sent to it enters its names into the census.
void TakeQueryAnswer(CensusQuery& query, NameCensus& census, std::uint32_t address,
                     const NamePacket& answer, std::uint64_t now_ms);

}  // namespace nbt
