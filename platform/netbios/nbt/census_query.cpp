#include "platform/netbios/nbt/census_query.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/netbios/nbt/name_packet.h"

namespace nbt {
namespace {

// Another host of the subnet asked from: neither this station nor the subnet's network or
// broadcast address.
bool IsHostOfSubnet(const CensusQuery& query, std::uint32_t address) {
  const std::uint32_t own = *query.asked_from;
  const std::uint32_t host_bits = ~query.netmask;
  return (address & query.netmask) == (own & query.netmask) && address != own &&
         (address & host_bits) != 0 && (address & host_bits) != host_bits;
}

AskedHost* FindAsked(CensusQuery& query, std::uint32_t address) {
  const auto found = std::find_if(query.hosts.begin(), query.hosts.end(),
                                  [&](const AskedHost& host) { return host.address == address; });
  return found == query.hosts.end() ? nullptr : &*found;
}

// A host still to be sent a status request.
bool AwaitsRequest(const AskedHost& host) {
  return !host.answered && host.requests_sent < kStatusRequests;
}

std::uint64_t RequestDueMs(const CensusQuery& query, const AskedHost& host) {
  const std::uint64_t due = host.requests_sent == 0 ? 0 : host.last_request_ms + kStatusRetryMs;
  return std::max(due, query.next_status_ms);
}

void StartRound(CensusQuery& query, const InterfaceInfo& link, std::uint64_t now_ms,
                std::uint16_t& next_transaction_id, QueryStep& step) {
  query.asked_from = ntohl(link.address.s_addr);
  query.round_started_ms = now_ms;
  query.query_id = next_transaction_id++;
  query.netmask = ntohl(link.netmask.s_addr);
  query.hosts.clear();
  query.next_status_ms = now_ms;
  step.packets.push_back(
      {ntohl(link.broadcast.s_addr), BuildNameQueryRequest(query.query_id, kWildcardName)});
}

}  // namespace

QueryStep StepCensusQuery(CensusQuery& query, const std::optional<InterfaceInfo>& link,
                          std::uint64_t now_ms, std::uint16_t& next_transaction_id) {
  QueryStep step;
  if (!link) {  // down: asked again when it is back
    query.asked_from.reset();
    query.hosts.clear();
    return step;
  }
  if (query.asked_from != ntohl(link->address.s_addr)) {
    const std::uint64_t may_start =
        query.round_started_ms ? *query.round_started_ms + kRoundSpacingMs : 0;
    if (now_ms < may_start) {
      step.next_ms = may_start;
      return step;
    }
    StartRound(query, *link, now_ms, next_transaction_id, step);
  }
  const auto due = std::find_if(query.hosts.begin(), query.hosts.end(), [&](const AskedHost& host) {
    return AwaitsRequest(host) && RequestDueMs(query, host) <= now_ms;
  });
  if (due != query.hosts.end()) {
    if (due->requests_sent == 0) due->transaction_id = next_transaction_id++;
    ++due->requests_sent;
    due->last_request_ms = now_ms;
    query.next_status_ms = now_ms + kStatusSpacingMs;
    step.packets.push_back(
        {due->address, BuildNodeStatusRequest(due->transaction_id, kWildcardName)});
  }
  for (const AskedHost& host : query.hosts)
    if (AwaitsRequest(host))
      step.next_ms = std::min(step.next_ms.value_or(UINT64_MAX), RequestDueMs(query, host));
  return step;
}

void TakeQueryAnswer(CensusQuery& query, NameCensus& census, std::uint32_t address,
                     const NamePacket& answer, std::uint64_t now_ms) {
  if (!query.asked_from || !IsHostOfSubnet(query, address)) return;
  if (!answer.response || answer.opcode != NameOpcode::kQuery || answer.rcode != 0) return;
  AskedHost* asked = FindAsked(query, address);
  if (answer.type == kTypeNb) {
    if (answer.transaction_id != query.query_id || answer.name != kWildcardName ||
        answer.answers.empty() || !FirstAddressEntry(answer.answers.front()) ||
        now_ms > *query.round_started_ms + kAnswerWindowMs || asked ||
        query.hosts.size() >= kMaxAskedHosts)
      return;
    query.hosts.push_back({address, 0});
  } else if (answer.type == kTypeNbstat) {
    if (!asked || asked->answered || asked->requests_sent == 0 ||
        asked->transaction_id != answer.transaction_id)
      return;
    const auto status = ParseNodeStatusResponse(answer);
    if (!status) return;
    asked->answered = true;
    RecordStatusNames(census, address, status->names, now_ms);
  }
}

}  // namespace nbt
