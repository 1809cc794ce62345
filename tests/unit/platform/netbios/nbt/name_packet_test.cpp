// Name service packets: the requests and answers this node sends, byte for byte as RFC 1002
// lays them out, what it answers and to what, and the hostile packets it refuses.
#include "platform/netbios/nbt/name_packet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/netbios/nbt/name_answers.h"
#include "tests/support/padded_name.h"
#include "tests/unit/platform/netbios/nbt/parsed_name_packet.h"

namespace nbt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// All 16 bytes come from the text with no padding, so the last byte, 'N', is the suffix. The
// lower-case letters let the upper-casing check below change the first fifteen bytes.
const NetbiosName kGroup = [] {
  NetbiosName name;
  const std::string text = "BrumwickPELLORIN";
  std::copy(text.begin(), text.end(), name.begin());
  return name;
}();
const NetbiosName kStation = PaddedName("ALPHA", 0x02);

// The encoded form of a name, written out letter by letter: 'A' + each nibble.
Bytes HandEncoded(const NetbiosName& name) {
  // Splits each byte into two nibbles and adds each to 'A', so every letter falls in 'A'..'P'. For
  // example 'F' (0x46) becomes "EG". The result is 0x20, 32 letters and 0: 34 bytes.
  Bytes out = {0x20};
  for (UCHAR byte : name) {
    out.push_back(static_cast<std::uint8_t>('A' + (byte >> 4)));
    out.push_back(static_cast<std::uint8_t>('A' + (byte & 0x0F)));
  }
  out.push_back(0);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A query request as other tools send one: id 0x1234, RD, B when broadcast.
Bytes Query(const NetbiosName& name, std::uint16_t type, bool broadcast) {
  // Header: id 0x1234, byte 2 = 0x01 (query opcode with RD set), byte 3 = 0x10 (B) only when
  // broadcast, QDCOUNT 1, the other counts 0. Then the name, QTYPE with only the type's low byte
  // written (0x20 for NB, 0x21 for NBSTAT, as the parsed checks below bear out) and QCLASS 1.
  return Concat({{0x12, 0x34, 0x01, static_cast<std::uint8_t>(broadcast ? 0x10 : 0x00), 0, 1, 0, 0,
                  0, 0, 0, 0},
                 HandEncoded(name),
                 {0, static_cast<std::uint8_t>(type), 0, 1}});
}

TEST(NamePacket, RequestsAreWrittenAsTheRfcLaysThemOut) {
  const std::uint32_t address = 0x0AD50001;  // 10.213.0.1
  // Byte 2 = 0x29 holds opcode 5 in bits 3 to 6 plus RD. QDCOUNT and ARCOUNT are 1. The additional
  // record names the question by pointer 0xC00C (offset 12), with TTL 0x000493E0 = 300000,
  // RDLENGTH 6, NB_FLAGS 0x8000 for a group and the address 10.213.0.1.
  const Bytes registration = Concat({{0xAB, 0xCD, 0x29, 0x10, 0, 1, 0, 0, 0, 0, 0, 1},
                                     HandEncoded(kGroup),
                                     {0x00, 0x20, 0x00, 0x01},
                                     {0xC0, 0x0C, 0x00, 0x20, 0x00, 0x01, 0x00, 0x04, 0x93, 0xE0},
                                     {0x00, 0x06, 0x80, 0x00, 10, 213, 0, 1}});
  EXPECT_EQ(BuildNameRequest(NameOpcode::kRegistration, 0xABCD, kGroup, true, address, 300000),
            registration);
  // Release: byte 2 = 0x30 holds opcode 6 with no RD, and the TTL is 0. The rest has the same
  // layout as the registration.
  const Bytes release = Concat({{0xAB, 0xCE, 0x30, 0x10, 0, 1, 0, 0, 0, 0, 0, 1},
                                HandEncoded(kGroup),
                                {0x00, 0x20, 0x00, 0x01},
                                {0xC0, 0x0C, 0x00, 0x20, 0x00, 0x01, 0, 0, 0, 0},
                                {0x00, 0x06, 0x80, 0x00, 10, 213, 0, 1}});
  EXPECT_EQ(BuildNameRequest(NameOpcode::kRelease, 0xABCE, kGroup, true, address, 0), release);
  // Every node is asked who it is by a broadcast query for "*", then each by a status request.
  const Bytes every_node = Concat({{0x1A, 0x2B, 0x01, 0x10, 0, 1, 0, 0, 0, 0, 0, 0},
                                   HandEncoded(kWildcardName),
                                   {0x00, 0x20, 0x00, 0x01}});
  EXPECT_EQ(BuildNameQueryRequest(0x1A2B, kWildcardName), every_node);
  // A status request sets neither RD nor B and asks for type 0x21.
  const Bytes status = Concat({{0x1A, 0x2C, 0x00, 0x00, 0, 1, 0, 0, 0, 0, 0, 0},
                               HandEncoded(kWildcardName),
                               {0x00, 0x21, 0x00, 0x01}});
  EXPECT_EQ(BuildNodeStatusRequest(0x1A2C, kWildcardName), status);
}

TEST(NameAnswers, AnswersForHeldNamesOnlyAndDefendsTheUniqueOne) {
  NameTable table = MakeNameTable(kStation);
  UCHAR number = 0;
  ASSERT_EQ(AddGroupName(table, kGroup, number), NRC_GOODRET);
  InterfaceInfo link{};
  link.address.s_addr = htonl(0x0AD50007);
  link.hardware = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // Parses each request before answering it. A request that fails to parse fails the test instead
  // of counting as no answer.
  const auto answer = [&](const Bytes& request) {
    const auto packet = ParsedNamePacket(request);
    EXPECT_TRUE(packet);
    return packet ? AnswerNameRequest(*packet, table, link) : std::nullopt;
  };

  // A query for the group name: every member answers, with G set and its own address.
  const auto group = answer(Query(kGroup, kTypeNb, true));
  ASSERT_TRUE(group);
  // 0x85 = response, opcode 0, AA and RD; byte 3 is 0, so rcode is 0 and B is clear. ANCOUNT is 1.
  // The record repeats the question's name with TTL 300000, RDLENGTH 6, NB_FLAGS 0x8000 and the
  // interface's own address.
  EXPECT_EQ(*group, Concat({{0x12, 0x34, 0x85, 0x00, 0, 0, 0, 1, 0, 0, 0, 0},
                            HandEncoded(kGroup),
                            {0x00, 0x20, 0x00, 0x01, 0x00, 0x04, 0x93, 0xE0, 0x00, 0x06},
                            {0x80, 0x00, 10, 213, 0, 7}}));
  // A unicast query for the station's name: unique, G clear.
  const auto unique = answer(Query(kStation, kTypeNb, false));
  ASSERT_TRUE(unique);
  // The last six bytes are NB_FLAGS 0x0000 (unique) followed by the address.
  EXPECT_EQ(Bytes(unique->end() - 6, unique->end()), (Bytes{0x00, 0x00, 10, 213, 0, 7}));
  EXPECT_FALSE(answer(Query(PaddedName("OTHER", 0x02), kTypeNb, true)))
      << "a name it does not hold";

  // Tools upper-case the names they ask for; the suffix byte must match.
  NetbiosName upper = kGroup;
  // Only bytes 0 to 14 change case. Restoring byte 15 keeps the suffix, and the name is still
  // expected to be answered. Changing the suffix's case at 523 gets no answer.
  for (auto& c : upper) c = static_cast<UCHAR>(std::toupper(c));
  upper[15] = kGroup[15];
  EXPECT_TRUE(answer(Query(upper, kTypeNb, true)));
  NetbiosName other_suffix = kGroup;
  other_suffix[15] = 'n';
  EXPECT_FALSE(answer(Query(other_suffix, kTypeNb, true)));

  // Node status for "*": the station's name, its workstation name (suffix 0x00) and the group
  // name with their flags, then the hardware address.
  NetbiosName wildcard{};
  // '*' followed by fifteen zero bytes, since the name was value-initialised.
  wildcard[0] = '*';
  const auto status = answer(Query(wildcard, kTypeNbstat, false));
  ASSERT_TRUE(status);
  // data is the offset of NUM_NAMES: 12 header bytes, 34 for the name, and 10 for type, class, TTL
  // and RDLENGTH.
  const std::size_t data = 12 + 34 + 10;
  // NUM_NAMES, then three entries of 16 name bytes plus 2 flag bytes, then 46 statistics bytes: 56
  // + 1 + 54 + 46 = 157.
  ASSERT_EQ(status->size(), data + 1 + 3 * 18 + 46);
  // 0x84 is response plus AA. Unlike the query answer, RD from the request is not echoed.
  EXPECT_EQ(Bytes(status->begin() + 2, status->begin() + 4), (Bytes{0x84, 0x00}));
  EXPECT_EQ(Bytes(status->begin() + 46, status->begin() + 48), (Bytes{0x00, 0x21}));
  EXPECT_EQ((*status)[data], 3);
  const auto entry = [&](int i) {
    const auto at = status->begin() + static_cast<std::ptrdiff_t>(data + 1 + 18 * i);
    return Bytes(at, at + 18);
  };
  const auto named = [](const NetbiosName& name, std::uint8_t flags) {
    Bytes bytes(name.begin(), name.end());
    bytes.push_back(flags);
    bytes.push_back(0x00);
    return bytes;
  };
  // The flags' high byte is 0x04 (active) for unique names and 0x84 for the group. The workstation
  // entry is expected even though only kGroup was added here.
  EXPECT_EQ(entry(0), named(kStation, 0x04));
  EXPECT_EQ(entry(1), named(PaddedName("ALPHA", 0x00), 0x04));
  EXPECT_EQ(entry(2), named(kGroup, 0x84));
  // The unit ID is the first six of the 46 statistics bytes.
  const auto unit = status->begin() + static_cast<std::ptrdiff_t>(data + 1 + 3 * 18);
  EXPECT_EQ(Bytes(unit, unit + 6), (Bytes{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_TRUE(answer(Query(PaddedName("alpha", 0x00), kTypeNb, false))) << "the workstation name";

  // Another node registering the station's unique name is refused; the group name is not.
  const auto refusal =
      answer(BuildNameRequest(NameOpcode::kRegistration, 0x4242, kStation, false, 0x0AD50009, 0));
  ASSERT_TRUE(refusal);
  // 0xAD = response, opcode 5, AA and RD. 0x86 = RA with rcode 6, which parses as kActiveError.
  EXPECT_EQ(Bytes(refusal->begin(), refusal->begin() + 4), (Bytes{0x42, 0x42, 0xAD, 0x86}));
  const auto parsed = ParsedNamePacket(*refusal);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->response);
  EXPECT_EQ(parsed->rcode, kActiveError);
  EXPECT_EQ(parsed->name, kStation);
  EXPECT_FALSE(
      answer(BuildNameRequest(NameOpcode::kRegistration, 0x4243, kGroup, true, 0x0AD50009, 0)));
  EXPECT_FALSE(answer(BuildNameRequest(NameOpcode::kRelease, 0x4244, kStation, false, 0, 0)));
  EXPECT_FALSE(answer(*refusal)) << "a response is never answered";
}

// Offsets in Query: the name's length byte is at 12, its letters run from 13 to 44, and its zero
// byte is at 45. Type is at 46–47 and class at 48–49, so the whole packet is 50 bytes.
TEST(NamePacket, RefusesMalformedPackets) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  const std::vector<Case> cases = {
      {"empty", [](Bytes& p) { p.clear(); }},
      {"shorter than the header", [](Bytes& p) { p.resize(11); }},
      {"header only", [](Bytes& p) { p.resize(12); }},
      {"no question", [](Bytes& p) { p[5] = 0; }},
      {"response without an answer", [](Bytes& p) { p[2] |= 0x80; }},
      {"name length 0x21", [](Bytes& p) { p[12] = 0x21; }},
      {"compression pointer for the question", [](Bytes& p) { p[12] = 0xC0; }},
      {"letter above P", [](Bytes& p) { p[20] = 'Q'; }},
      {"ends inside the name", [](Bytes& p) { p.resize(30); }},
      {"ends before the terminating zero", [](Bytes& p) { p.resize(45); }},
      {"ends inside the type", [](Bytes& p) { p.resize(47); }},
      {"ends inside the class", [](Bytes& p) { p.resize(49); }},
      {"class other than IN", [](Bytes& p) { p[49] = 3; }},
      {"name with a scope",
       [](Bytes& p) {
         const Bytes scope = {3, 'c', 'o', 'm'};
         p.insert(p.begin() + 45, scope.begin(), scope.end());
       }},
  };
  // The unchanged query must parse, so each refusal below comes from its one change.
  ASSERT_TRUE(ParsedNamePacket(Query(kGroup, kTypeNb, true)));
  for (const Case& c : cases) {
    Bytes packet = Query(kGroup, kTypeNb, true);
    c.change(packet);
    EXPECT_FALSE(ParsedNamePacket(packet)) << c.what;
  }
}

// A record as other nodes write one: the name (encoded bytes or a pointer), TYPE, CLASS IN,
// TTL, RDLENGTH and RDATA.
Bytes Record(const Bytes& name, std::uint16_t type, std::uint32_t ttl, const Bytes& data) {
  // TYPE and TTL are written big-endian and CLASS is 1. RDLENGTH takes the low 16 bits of data's
  // size.
  return Concat(
      {name,
       {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1,
        static_cast<std::uint8_t>(ttl >> 24), static_cast<std::uint8_t>(ttl >> 16),
        static_cast<std::uint8_t>(ttl >> 8), static_cast<std::uint8_t>(ttl),
        static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())},
       data});
}

// The pointer 0xC00C points at offset 12, which is the first question's name.
const Bytes kPointerToQuestion = {0xC0, 0x0C};

// Two questions, an answer, an authority record and two additional records, one naming the
// first question by a pointer, one in full; then bytes no count announces.
Bytes EverySection() {
  // id 0x4321, registration with RD and B. QDCOUNT 2, ANCOUNT 1, NSCOUNT 1, ARCOUNT 2. The final
  // 0xEE 0xEE lie past every counted record, and the packet is still expected to parse.
  return Concat({{0x43, 0x21, 0x29, 0x10, 0, 2, 0, 1, 0, 1, 0, 2},
                 HandEncoded(kGroup),
                 {0x00, 0x20, 0x00, 0x01},
                 HandEncoded(kStation),
                 {0x00, 0x21, 0x00, 0x01},
                 Record(HandEncoded(kStation), kTypeNb, 1, {0x00, 0x00, 10, 0, 0, 1}),
                 Record(kPointerToQuestion, kTypeNb, 2, {}),
                 Record(kPointerToQuestion, kTypeNb, 300000,
                        {0x80, 0x00, 10, 213, 0, 9, 0x00, 0x00, 10, 213, 0, 10}),
                 Record(HandEncoded(kWildcardName), kTypeNbstat, 4, {7}),
                 {0xEE, 0xEE}});
}

TEST(NamePacket, ReadsEveryRecordOfEverySection) {
  const Bytes packet = EverySection();  // outlives the records' RDATA, which points into it
  const auto parsed = ParsedNamePacket(packet);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->transaction_id, 0x4321);
  EXPECT_FALSE(parsed->response);
  EXPECT_EQ(parsed->opcode, NameOpcode::kRegistration);
  EXPECT_TRUE(parsed->broadcast);
  EXPECT_TRUE(parsed->recursion_desired);
  EXPECT_EQ(parsed->name, kGroup) << "a request is about its first question";
  EXPECT_EQ(parsed->type, kTypeNb);
  ASSERT_EQ(parsed->questions.size(), 2u);
  EXPECT_EQ(parsed->questions[1].name, kStation);
  EXPECT_EQ(parsed->questions[1].type, kTypeNbstat);
  ASSERT_EQ(parsed->answers.size(), 1u);
  EXPECT_EQ(parsed->answers[0].name, kStation);
  EXPECT_EQ(parsed->answers[0].ttl, 1u);
  ASSERT_EQ(parsed->authority.size(), 1u);
  EXPECT_EQ(parsed->authority[0].name, kGroup) << "the pointer resolved";
  EXPECT_TRUE(parsed->authority[0].data.empty());
  EXPECT_FALSE(FirstAddressEntry(parsed->authority[0])) << "RDATA without an address entry";
  ASSERT_EQ(parsed->additional.size(), 2u);
  EXPECT_EQ(parsed->additional[0].ttl, 300000u);
  const auto entry = FirstAddressEntry(parsed->additional[0]);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->flags, kNbGroup);
  EXPECT_EQ(entry->address, 0x0AD50009u);
  EXPECT_EQ(parsed->additional[1].name, kWildcardName);
  EXPECT_EQ(Bytes(parsed->additional[1].data.begin(), parsed->additional[1].data.end()), Bytes{7});
  EXPECT_FALSE(FirstAddressEntry(parsed->additional[1])) << "not an NB record";

  // What this node sends reads back whole: the registration's owner record points at the
  // question.
  const Bytes sent =
      BuildNameRequest(NameOpcode::kRefresh, 5, kStation, false, 0x0AD50001, kNameTtl);
  const auto request = ParsedNamePacket(sent);
  ASSERT_TRUE(request);
  ASSERT_EQ(request->additional.size(), 1u);
  EXPECT_EQ(request->additional[0].name, kStation);
  EXPECT_EQ(request->additional[0].ttl, kNameTtl);
  EXPECT_EQ(FirstAddressEntry(request->additional[0])->address, 0x0AD50001u);
}

// The service parses each packet into the slot an earlier one filled: whatever that one held,
// a refused packet in between included, the new one reads exactly as when parsed afresh.
TEST(NamePacket, ParsedIntoAFilledPacketKeepsNothingOfTheLastOne) {
  const Bytes every_section = EverySection();
  const Bytes refresh =
      BuildNameRequest(NameOpcode::kRefresh, 5, kStation, false, 0x0AD50001, kNameTtl);
  const Bytes answer =
      BuildPositiveQueryResponse(*ParsedNamePacket(Query(kGroup, kTypeNb, true)), true, 0x0AD50009);
  // Dropping the last 4 bytes removes the two extra bytes, the last record's one RDATA byte and
  // the low byte of its RDLENGTH, so that record can no longer be read and the packet is refused.
  const Bytes cut(every_section.begin(), every_section.end() - 4);
  NamePacket slot;
  // The order puts a refused packet between two good ones and parses the full packet twice, so
  // anything left in the slot from an earlier parse would show.
  for (const Bytes* bytes : {&every_section, &cut, &refresh, &every_section, &answer}) {
    const auto afresh = ParsedNamePacket(*bytes);
    // ParseNamePacket must accept exactly the packets that a fresh parse accepts.
    ASSERT_EQ(ParseNamePacket(*bytes, slot), afresh.has_value());
    if (!afresh) continue;
    EXPECT_EQ(slot.name, afresh->name);
    EXPECT_EQ(slot.response, afresh->response);
    const auto names = [](const auto& section) {
      std::vector<NetbiosName> of;
      for (const auto& entry : section) of.push_back(entry.name);
      return of;
    };
    EXPECT_EQ(names(slot.questions), names(afresh->questions));
    EXPECT_EQ(names(slot.answers), names(afresh->answers));
    EXPECT_EQ(names(slot.authority), names(afresh->authority));
    EXPECT_EQ(names(slot.additional), names(afresh->additional));
  }
  EXPECT_EQ(slot.questions.size(), 0u) << "the last, an answer, has no question";
  ASSERT_EQ(slot.answers.size(), 1u);
  EXPECT_EQ(FirstAddressEntry(slot.answers[0])->address, 0x0AD50009u);
}

// Each record must lie within the packet and name what it may: a packet any count overstates,
// or with one record that cannot be read, is refused whole.
TEST(NamePacket, RefusesAPacketWithAnyRecordItCannotRead) {
  const Bytes whole =
      BuildNameRequest(NameOpcode::kRegistration, 0x4242, kStation, false, 0x0AD50009, 0);
  // The registration's additional record starts after the header, the question's name and its type
  // and class: 12 + 34 + 4 = 50. Its name is a 2-byte pointer, and TYPE, CLASS and TTL take 8
  // more, so RDLENGTH is at 60.
  const std::size_t record_at = 12 + 34 + 4;
  const std::size_t rdlength_at = record_at + 2 + 8;
  ASSERT_TRUE(ParsedNamePacket(whole));
  // Every prefix of the 68-byte request, including the empty one, is refused.
  for (std::size_t size = 0; size < whole.size(); ++size)
    EXPECT_FALSE(
        ParsedNamePacket(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))))
        << "cut at " << size;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  // record_at + 5 is the low byte of the record's CLASS and record_at + 1 is the low byte of the
  // pointer. 0xFF points past the 68 bytes, 2 points into the header, and 50 points at the pointer
  // itself. An ANCOUNT of 1 makes the one record an answer, which leaves ARCOUNT with nothing to
  // read.
  const std::vector<Case> cases = {
      {"ARCOUNT past the records", [](Bytes& p) { p[11] = 2; }},
      {"ANCOUNT with no answer in the packet", [](Bytes& p) { p[7] = 1; }},
      {"NSCOUNT at its largest", [](Bytes& p) { p[8] = p[9] = 0xFF; }},
      {"RDLENGTH past the end", [&](Bytes& p) { p[rdlength_at + 1] = 7; }},
      {"record class other than IN", [&](Bytes& p) { p[record_at + 5] = 3; }},
      {"pointer past the end", [&](Bytes& p) { p[record_at + 1] = 0xFF; }},
      {"pointer into the header", [&](Bytes& p) { p[record_at + 1] = 2; }},
      {"pointer to the record's own pointer",
       [&](Bytes& p) { p[record_at + 1] = static_cast<std::uint8_t>(record_at); }},
      {"record name with a scope",
       [&](Bytes& p) {
         Bytes name = HandEncoded(kStation);
         // The label goes in before the name's zero byte. The 2-byte pointer is then swapped for
         // this full name.
         name.insert(name.end() - 1, {3, 'c', 'o', 'm'});
         p.erase(p.begin() + record_at, p.begin() + record_at + 2);
         p.insert(p.begin() + record_at, name.begin(), name.end());
       }},
  };
  for (const Case& c : cases) {
    Bytes packet = whole;
    c.change(packet);
    EXPECT_FALSE(ParsedNamePacket(packet)) << c.what;
  }
}

// A node status answer as a host of the LAN writes one: the header, the record for "*"
// (TYPE NBSTAT, CLASS IN, TTL 0, RDLENGTH), NUM_NAMES and the entries, the statistics.
Bytes HandWrittenStatusAnswer(std::uint16_t id,
                              const std::vector<std::pair<NetbiosName, std::uint16_t>>& names) {
  // RDATA holds a NUM_NAMES byte, 18 bytes per name and 46 statistics bytes. Two names give 83;
  // 255 names give 4637, which still fits RDLENGTH.
  const std::size_t data_length = 1 + names.size() * 18 + 46;
  // 0x84 0x00 = response with AA and rcode 0, ANCOUNT 1. The record is type 0x21, class 1 and TTL
  // 0. NUM_NAMES keeps only the low byte of the count.
  Bytes packet =
      Concat({{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x84, 0x00, 0, 0,
               0, 1, 0, 0, 0, 0},
              HandEncoded(kWildcardName),
              {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0, static_cast<std::uint8_t>(data_length >> 8),
               static_cast<std::uint8_t>(data_length), static_cast<std::uint8_t>(names.size())}});
  // Each entry is the 16 name bytes followed by its flags, written big-endian.
  for (const auto& [name, flags] : names) {
    packet.insert(packet.end(), name.begin(), name.end());
    packet.push_back(static_cast<std::uint8_t>(flags >> 8));
    packet.push_back(static_cast<std::uint8_t>(flags));
  }
  packet.resize(packet.size() + 46, 0);
  return packet;
}

// A node status answer parsed as the service parses it: the whole packet, then its names.
std::optional<NodeStatus> Status(const Bytes& bytes) {
  // Names are read only from a packet that parses whole.
  const auto packet = ParsedNamePacket(bytes);
  return packet ? ParseNodeStatusResponse(*packet) : std::nullopt;
}

TEST(NodeStatus, TakesTheNamesANodeHolds) {
  const NetbiosName host = PaddedName("NMB1", 0x00);
  const NetbiosName workgroup = PaddedName("LANWG", 0x1E);
  const NetbiosName browse = {0x01, 0x02, '_', '_', 'M', 'S', 'B',  'R',
                              'O',  'W',  'S', 'E', '_', '_', 0x02, 0x01};
  // The high flag bytes: 0x04 active, 0x84 active group, 0x0C in conflict, 0x14 being released,
  // 0x00 inactive. Only the first three are expected back.
  const auto status =
      Status(HandWrittenStatusAnswer(0x5150, {{host, 0x0400},
                                              {workgroup, 0x8400},
                                              {browse, 0x8400},
                                              {PaddedName("INCONFLICT", 0x20), 0x0C00},
                                              {PaddedName("LEAVING", 0x20), 0x1400},
                                              {PaddedName("INACTIVE", 0x20), 0x0000}}));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->transaction_id, 0x5150);
  ASSERT_EQ(status->names.size(), 3u)
      << "names in conflict, being released or inactive are left out";
  EXPECT_EQ(status->names[0].name, host);
  EXPECT_FALSE(status->names[0].group);
  EXPECT_EQ(status->names[1].name, workgroup);
  EXPECT_TRUE(status->names[1].group);
  EXPECT_EQ(status->names[2].name, browse);

  // What this station answers reads back as it was written.
  NamePacket request{};
  request.transaction_id = 9;
  request.name = kWildcardName;
  const std::array<std::uint8_t, 6> unit{1, 2, 3, 4, 5, 6};
  const auto own =
      Status(BuildNodeStatusResponse(request, {{kStation, false}, {kGroup, true}}, unit));
  ASSERT_TRUE(own);
  ASSERT_EQ(own->names.size(), 2u);
  EXPECT_EQ(own->names[1].name, kGroup);
  EXPECT_TRUE(own->names[1].group);

  // NUM_NAMES is a byte: 255 names is the most an answer can carry, and all are read.
  const auto full = Status(HandWrittenStatusAnswer(
      1, std::vector<std::pair<NetbiosName, std::uint16_t>>(255, {host, 0x0400})));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->names.size(), 255u);
}

TEST(NodeStatus, RefusesCutOverlongAndOtherAnswers) {
  const Bytes whole = HandWrittenStatusAnswer(
      7, {{PaddedName("NMB1", 0x00), 0x0400}, {PaddedName("LANWG", 0x00), 0x8400}});
  // RDLENGTH is at 12 + 34 + 8 = 54 and NUM_NAMES at 56. Two entries end at 56 + 1 + 36 = 93, and
  // the statistics make the packet 139 bytes.
  const std::size_t data_length_at = 12 + 34 + 8, data_at = data_length_at + 2;
  const std::size_t names_end = data_at + 1 + 2 * 18;
  ASSERT_TRUE(Status(whole));
  // Cut anywhere before the last name's end: refused, and no read past the bytes given.
  for (std::size_t size = 0; size < names_end; ++size)
    EXPECT_FALSE(Status(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))))
        << "cut at " << size;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    bool taken;
  };
  // taken is whether the change still yields a status. RDLENGTH 37 covers NUM_NAMES and the two
  // entries alone, and is still accepted. NUM_NAMES 200 would need 3601 bytes where RDLENGTH
  // allows 83. Or-ing 0x28 into byte 2 gives opcode 5. Byte 47 is the low byte of TYPE.
  const std::vector<Case> cases = {
      {"RDLENGTH past the packet's end", [&](Bytes& p) { p[data_length_at + 1] += 1; }, false},
      {"RDLENGTH 0", [&](Bytes& p) { p[data_length_at] = p[data_length_at + 1] = 0; }, false},
      {"NUM_NAMES past RDLENGTH", [&](Bytes& p) { p[data_at] = 200; }, false},
      {"RDLENGTH holding the names only: no statistics",
       [&](Bytes& p) {
         // The packet keeps just the names and RDLENGTH is cut to 93 − 56 = 37, so RDLENGTH still
         // reaches the packet's end.
         p.resize(names_end);
         p[data_length_at + 1] = static_cast<std::uint8_t>(names_end - data_at);
       },
       true},
      {"bytes after the record", [&](Bytes& p) { p.insert(p.end(), 100, 0xEE); }, true},
      {"a request", [&](Bytes& p) { p[2] &= 0x7F; }, false},
      {"a registration response", [&](Bytes& p) { p[2] |= 0x28; }, false},
      {"a negative response", [&](Bytes& p) { p[3] = 0x03; }, false},
      {"type NB", [&](Bytes& p) { p[47] = 0x20; }, false},
      {"class other than IN", [&](Bytes& p) { p[49] = 3; }, false},
      {"no answer record", [&](Bytes& p) { p[7] = 0; }, false},
      {"name with a scope",
       [&](Bytes& p) {
         const Bytes scope = {3, 'c', 'o', 'm'};
         p.insert(p.begin() + 45, scope.begin(), scope.end());
       },
       false},
      {"letter above P in the name", [&](Bytes& p) { p[20] = 'Z'; }, false},
  };
  // Each case starts from an unchanged copy, so only its one change decides whether the answer is
  // taken.
  for (const Case& c : cases) {
    Bytes packet = whole;
    c.change(packet);
    EXPECT_EQ(Status(packet).has_value(), c.taken) << c.what;
  }
}

}  // namespace
}  // namespace nbt
