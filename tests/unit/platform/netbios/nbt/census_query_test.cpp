// Asking the LAN for its hosts when a LANA comes up: what is sent and when (one broadcast, then
// status requests paced, at most two per host), which answers count, what enters the census,
// and how a flood of answers and a link that comes and goes are kept within bounds.
#include "platform/netbios/nbt/census_query.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/netbios/nbt/name_packet.h"
#include "tests/support/padded_name.h"
#include "tests/unit/platform/netbios/nbt/parsed_name_packet.h"

namespace nbt {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kOwn = 0x0AD50009;  // 10.213.0.9
constexpr std::uint32_t kBroadcast = 0x0AD500FF;

InterfaceInfo Link(std::uint32_t address, std::uint32_t netmask = 0xFFFFFF00) {
  InterfaceInfo link{};
  link.index = 2;
  link.address.s_addr = htonl(address);
  link.netmask.s_addr = htonl(netmask);
  link.broadcast.s_addr = htonl(address | ~netmask);
  return link;
}

Bytes QueryAnswer(std::uint16_t transaction_id, std::uint32_t address) {
  NamePacket query{};
  query.transaction_id = transaction_id;
  query.name = kWildcardName;
  return BuildPositiveQueryResponse(query, false, address);
}

Bytes StatusAnswer(std::uint16_t transaction_id, const std::vector<StatusName>& names) {
  NamePacket request{};
  request.transaction_id = transaction_id;
  request.name = kWildcardName;
  return BuildNodeStatusResponse(request, names, std::array<std::uint8_t, 6>{});
}

struct Sent {
  std::uint64_t at_ms;
  std::uint32_t destination;
  NamePacket packet;  // its header and names; the records' data pointed into bytes now gone
};

// One LANA's query, stepped as the service's thread steps it: whenever it said it would next
// have something due, and when an answer has arrived.
class QueryingLana : public ::testing::Test {
 protected:
  void Step() {
    const QueryStep step = StepCensusQuery(query_, link_, now_ms_, next_id_);
    for (const QueryPacket& packet : step.packets) {
      const auto parsed = ParsedNamePacket(packet.bytes);
      ASSERT_TRUE(parsed);
      sent_.push_back({now_ms_, packet.destination, *parsed});
    }
    next_ms_ = step.next_ms;
  }
  void RunUntil(std::uint64_t until_ms) {
    Step();
    while (next_ms_ && *next_ms_ <= until_ms) {
      EXPECT_GT(*next_ms_, now_ms_);
      now_ms_ = *next_ms_;
      Step();
    }
    now_ms_ = until_ms;
  }
  // An answer arriving from `from`, parsed as the service parses it: one that does not parse
  // goes no further.
  void Take(std::uint32_t from, const Bytes& bytes) {
    if (const auto packet = ParsedNamePacket(bytes))
      TakeQueryAnswer(query_, census_, from, *packet, now_ms_);
  }
  void Answer(std::uint32_t from, const Bytes& packet) {
    Take(from, packet);
    Step();
  }
  // The transaction id of the last status request sent to `address`.
  std::uint16_t StatusIdOf(std::uint32_t address) const {
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it)
      if (it->destination == address) return it->packet.transaction_id;
    ADD_FAILURE() << "nothing sent to " << address;
    return 0;
  }
  std::map<std::uint32_t, int> SentTo() const {
    std::map<std::uint32_t, int> count;
    for (const Sent& s : sent_) ++count[s.destination];
    return count;
  }
  const NETBIOS_CENSUS_HOST* Host(std::uint32_t address) const {
    for (const auto& host : census_.hosts)
      if (host.address == address) return &host;
    return nullptr;
  }

  CensusQuery query_;
  NameCensus census_;
  std::optional<InterfaceInfo> link_ = Link(kOwn);
  std::uint16_t next_id_ = 0x7000;
  std::uint64_t now_ms_ = 1000;
  std::optional<std::uint64_t> next_ms_;
  std::vector<Sent> sent_;
};

TEST_F(QueryingLana, AsksEveryNodeOnceThenEachThatAnswersItsStatusPaced) {
  Step();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].destination, kBroadcast);
  EXPECT_EQ(sent_[0].packet.name, kWildcardName);
  EXPECT_EQ(sent_[0].packet.type, kTypeNb);
  EXPECT_TRUE(sent_[0].packet.broadcast);
  EXPECT_FALSE(sent_[0].packet.response);
  const std::uint16_t query_id = sent_[0].packet.transaction_id;

  // Three hosts answer; one answers twice (as it does from two sockets).
  const std::uint32_t hosts[] = {0x0AD50001, 0x0AD50002, 0x0AD50003};
  now_ms_ += 3;
  for (std::uint32_t host : hosts) Answer(host, QueryAnswer(query_id, host));
  Answer(hosts[1], QueryAnswer(query_id, hosts[1]));
  RunUntil(now_ms_ + 100);
  ASSERT_EQ(sent_.size(), 4u);
  for (std::size_t i = 1; i < sent_.size(); ++i) {
    EXPECT_EQ(sent_[i].destination, hosts[i - 1]);
    EXPECT_EQ(sent_[i].packet.type, kTypeNbstat);
    EXPECT_EQ(sent_[i].packet.name, kWildcardName);
    EXPECT_FALSE(sent_[i].packet.broadcast);
    EXPECT_NE(sent_[i].packet.transaction_id, query_id);
    if (i > 1) {
      EXPECT_GE(sent_[i].at_ms - sent_[i - 1].at_ms, kStatusSpacingMs);
    }
  }

  // Two answer their status; the third stays silent and is asked once more, then left.
  const NetbiosName first = PaddedName("NMB1", 0x00), workgroup = PaddedName("LANWG", 0x00);
  Answer(hosts[0], StatusAnswer(StatusIdOf(hosts[0]), {{first, false}, {workgroup, true}}));
  Answer(hosts[1], StatusAnswer(StatusIdOf(hosts[1]), {{PaddedName("NMB2", 0x20), false}}));
  RunUntil(now_ms_ + 60000);
  EXPECT_FALSE(next_ms_) << "the round is over";
  const std::map<std::uint32_t, int> expected = {
      {kBroadcast, 1}, {hosts[0], 1}, {hosts[1], 1}, {hosts[2], kStatusRequests}};
  EXPECT_EQ(SentTo(), expected);
  EXPECT_EQ(sent_.back().at_ms - sent_[3].at_ms, kStatusRetryMs);

  ASSERT_EQ(census_.hosts.size(), 2u);
  const NETBIOS_CENSUS_HOST* named = Host(hosts[0]);
  ASSERT_TRUE(named);
  ASSERT_EQ(named->names.size(), 2u);
  EXPECT_EQ(named->names[0].name, first);
  EXPECT_FALSE(named->names[0].group);
  EXPECT_EQ(named->names[0].heard_how, HEARD_STATUS);
  EXPECT_TRUE(named->names[1].group);
  EXPECT_FALSE(Host(hosts[2]));
}

TEST_F(QueryingLana, OnlyTheRoundsOwnAnswersFromTheSubnetCount) {
  Step();
  const std::uint16_t query_id = sent_[0].packet.transaction_id;
  struct Case {
    const char* what;
    std::uint32_t from;
    Bytes packet;
  };
  Bytes negative = QueryAnswer(query_id, 0x0AD50004);
  negative[3] |= 0x03;
  NamePacket other_query{};
  other_query.transaction_id = query_id;
  other_query.name = PaddedName("NMB4", 0x00);
  const Bytes other_name = BuildPositiveQueryResponse(other_query, false, 0x0AD50004);
  Bytes cut_answer = QueryAnswer(query_id, 0x0AD50004);
  cut_answer.resize(cut_answer.size() - 1);
  const Case ignored[] = {
      {"another transaction id", 0x0AD50004, QueryAnswer(query_id + 1, 0x0AD50004)},
      {"an answer for another name", 0x0AD50004, other_name},
      {"another subnet", 0x0AD50104, QueryAnswer(query_id, 0x0AD50104)},
      {"the station itself", kOwn, QueryAnswer(query_id, kOwn)},
      {"the broadcast address", kBroadcast, QueryAnswer(query_id, kBroadcast)},
      {"the network address", 0x0AD50000, QueryAnswer(query_id, 0x0AD50000)},
      {"a negative answer", 0x0AD50004, negative},
      {"a status answer with the query's id", 0x0AD50004, StatusAnswer(query_id, {})},
      {"a request", 0x0AD50004, BuildNameQueryRequest(query_id, kWildcardName)},
      {"cut short", 0x0AD50004, cut_answer},
  };
  for (const Case& c : ignored) Answer(c.from, c.packet);
  now_ms_ += kAnswerWindowMs + 1;
  Answer(0x0AD50005, QueryAnswer(query_id, 0x0AD50005));  // too late
  RunUntil(now_ms_ + 10000);
  EXPECT_EQ(sent_.size(), 1u) << "no status request for any of them";

  // A host asked for its status: answers with another id, junk, or from another address
  // change nothing; its first whole answer is taken, its later ones (a flood) are not, and
  // no other host's entry is touched.
  query_ = {};
  census_ = {};
  sent_.clear();
  Step();
  const std::uint16_t round = sent_[0].packet.transaction_id;
  const std::uint32_t asked = 0x0AD50006, other = 0x0AD50007;
  for (std::uint32_t host : {asked, other}) Answer(host, QueryAnswer(round, host));
  RunUntil(now_ms_ + kStatusSpacingMs);
  ASSERT_EQ(sent_.size(), 3u);
  const std::uint16_t id = StatusIdOf(asked);
  const NetbiosName name = PaddedName("ASKED", 0x00);
  Bytes cut = StatusAnswer(id, {{name, false}});
  cut.resize(cut.size() - 46 - 10);
  Answer(asked, StatusAnswer(id + 1, {{name, false}}));
  Answer(asked, cut);
  Answer(0x0AD50008, StatusAnswer(id, {{name, false}}));
  EXPECT_TRUE(census_.hosts.empty());
  Answer(other, StatusAnswer(StatusIdOf(other), {{PaddedName("OTHER", 0x00), false}}));
  const NETBIOS_CENSUS_HOST before = *Host(other);
  now_ms_ += 5;
  Answer(asked, StatusAnswer(id, {{name, false}}));
  for (int i = 0; i < 100; ++i)
    Answer(asked, StatusAnswer(id, {{PaddedName("FLOOD" + std::to_string(i), 0x00), false}}));
  ASSERT_EQ(census_.hosts.size(), 2u);
  ASSERT_EQ(Host(asked)->names.size(), 1u);
  EXPECT_EQ(Host(asked)->names[0].name, name);
  EXPECT_EQ(Host(other)->names.size(), before.names.size());
  EXPECT_EQ(Host(other)->last_heard_ms, before.last_heard_ms);
}

TEST_F(QueryingLana, AFloodOfAnswersAsksAtMostTheBoundPaced) {
  link_ = Link(0x0A0D0009, 0xFFFF0000);  // a /16: room for a thousand answering addresses
  Step();
  const std::uint16_t query_id = sent_[0].packet.transaction_id;
  for (std::uint32_t i = 1; i <= 1000; ++i) {
    const std::uint32_t address = 0x0A0D0100 + i;
    Take(address, QueryAnswer(query_id, address));
  }
  const std::uint64_t started = now_ms_;
  RunUntil(now_ms_ + 60000);
  const std::map<std::uint32_t, int> sent_to = SentTo();
  EXPECT_EQ(sent_to.size(), 1 + kMaxAskedHosts);
  for (const auto& [address, count] : sent_to) EXPECT_LE(count, kStatusRequests) << address;
  EXPECT_EQ(sent_.size(), 1 + kMaxAskedHosts * kStatusRequests);
  for (std::size_t i = 2; i < sent_.size(); ++i)
    EXPECT_GE(sent_[i].at_ms - sent_[i - 1].at_ms, kStatusSpacingMs);
  EXPECT_LE(sent_.back().at_ms - started, 2 * kMaxAskedHosts * kStatusSpacingMs + kStatusRetryMs);
  EXPECT_TRUE(census_.hosts.empty()) << "an answer to the broadcast alone names nothing";
}

TEST_F(QueryingLana, AsksAgainWhenTheLanaComesBackOrMovesNeverSoonerThanTheSpacing) {
  Step();
  const std::uint16_t first_round = sent_[0].packet.transaction_id;
  const std::uint32_t host = 0x0AD50001;
  Answer(host, QueryAnswer(first_round, host));
  ASSERT_EQ(sent_.size(), 2u);
  const std::uint16_t first_status = StatusIdOf(host);

  // Down: nothing is sent, nothing is due, answers are not taken.
  link_.reset();
  RunUntil(now_ms_ + 5000);
  EXPECT_FALSE(next_ms_);
  EXPECT_EQ(sent_.size(), 2u) << "no retry while down";
  Take(host, StatusAnswer(first_status, {{PaddedName("A", 0), false}}));
  EXPECT_TRUE(census_.hosts.empty());

  // Back 5 s after the round began: the next round waits for the spacing, then asks anew.
  link_ = Link(kOwn);
  Step();
  ASSERT_TRUE(next_ms_);
  EXPECT_EQ(*next_ms_, 1000 + kRoundSpacingMs);
  RunUntil(1000 + kRoundSpacingMs);
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[2].at_ms, 1000 + kRoundSpacingMs);
  EXPECT_EQ(sent_[2].destination, kBroadcast);
  const std::uint16_t second_round = sent_[2].packet.transaction_id;
  EXPECT_NE(second_round, first_round);
  Answer(host, QueryAnswer(first_round, host));
  EXPECT_EQ(sent_.size(), 3u) << "the last round's answers are over";

  // Up all along on the same address: nothing more; on a new address, a round from there.
  RunUntil(now_ms_ + 5 * kRoundSpacingMs);
  EXPECT_EQ(sent_.size(), 3u);
  link_ = Link(0x0AD5000A);
  Step();
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[3].destination, kBroadcast);
  EXPECT_EQ(sent_[3].packet.type, kTypeNb);
}

}  // namespace
}  // namespace nbt
