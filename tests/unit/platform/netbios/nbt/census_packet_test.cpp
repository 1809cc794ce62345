// What the census takes from the packets of both ports: the names hosts tell of on 137, the
// server type and comment of browser announcements on 138, and nothing (no crash, no read
// past the packet) from malformed, cut or hostile ones.
#include "platform/netbios/nbt/census_packet.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/netbios/nbt/name_packet.h"
#include "tests/support/browser_announcement.h"
#include "tests/support/padded_name.h"
#include "tests/unit/platform/netbios/nbt/parsed_name_packet.h"

namespace nbt {
namespace {

using Bytes = std::vector<std::uint8_t>;

const NetbiosName kHost = PaddedName("WINHOST", 0x00);
const NetbiosName kWorkgroup = PaddedName("LANWG", 0x1E);
constexpr std::uint32_t kAddress = 0x0AD50003;

Bytes Request(NameOpcode opcode, const NetbiosName& name, bool group) {
  return BuildNameRequest(opcode, 0x1234, name, group, kAddress, 300000);
}

Bytes WithOpcode(Bytes packet, std::uint8_t opcode) {
  packet[2] = static_cast<std::uint8_t>((packet[2] & 0x87) | opcode << 3);
  return packet;
}

// What the census hears in a packet as the service hands it over: parsed once, if it parses.
std::optional<HeardName> Heard(const Bytes& bytes) {
  const auto packet = ParsedNamePacket(bytes);
  return packet ? HeardInNamePacket(*packet) : std::nullopt;
}

Bytes PositiveAnswer(const NetbiosName& name, bool group) {
  NamePacket query{};
  query.transaction_id = 7;
  query.name = name;
  return BuildPositiveQueryResponse(query, group, kAddress);
}

TEST(CensusNamePacket, HearsWhatHostsTellOfTheirOwnNames) {
  struct Case {
    const char* what;
    Bytes packet;
    std::optional<HeardName> heard;
  };
  Bytes no_additional = Request(NameOpcode::kRegistration, kHost, false);
  no_additional[11] = 0;  // ARCOUNT
  Bytes long_record_name = Request(NameOpcode::kRegistration, kHost, false);
  {
    // The owner's record repeats the name in full instead of pointing at the question.
    std::array<std::uint8_t, kEncodedNameSize> encoded;
    EncodeFirstLevelName(kHost, encoded);
    const std::size_t at = 12 + kEncodedNameSize + 4;
    long_record_name.erase(long_record_name.begin() + at, long_record_name.begin() + at + 2);
    long_record_name.insert(long_record_name.begin() + at, encoded.begin(), encoded.end());
  }
  Bytes short_rdata = Request(NameOpcode::kRegistration, kHost, false);
  short_rdata[12 + kEncodedNameSize + 4 + 2 + 9] = 4;  // RDLENGTH below one address entry
  Bytes negative = BuildNegativeRegistrationResponse(1, kHost, kAddress);
  NamePacket query{};
  query.name = kHost;
  Bytes query_request = Request(NameOpcode::kQuery, kHost, false);
  const Case cases[] = {
      {"registration, unique", Request(NameOpcode::kRegistration, kHost, false),
       HeardName{kHost, false, HEARD_REGISTRATION}},
      {"registration, group", Request(NameOpcode::kRegistration, kWorkgroup, true),
       HeardName{kWorkgroup, true, HEARD_REGISTRATION}},
      {"multi-homed registration", WithOpcode(Request(NameOpcode::kRegistration, kHost, false), 15),
       HeardName{kHost, false, HEARD_REGISTRATION}},
      {"refresh", Request(NameOpcode::kRefresh, kHost, false),
       HeardName{kHost, false, HEARD_REFRESH}},
      {"refresh, opcode 9", WithOpcode(Request(NameOpcode::kRefresh, kHost, false), 9),
       HeardName{kHost, false, HEARD_REFRESH}},
      {"release", Request(NameOpcode::kRelease, kWorkgroup, true),
       HeardName{kWorkgroup, true, HEARD_RELEASE}},
      {"positive query answer", PositiveAnswer(kHost, false),
       HeardName{kHost, false, HEARD_ANSWER}},
      {"owner's record with the name in full", long_record_name,
       HeardName{kHost, false, HEARD_REGISTRATION}},
      {"control characters in the name",
       Request(NameOpcode::kRegistration, PaddedName("A\n\x1b[2J", 0x20), false),
       HeardName{PaddedName("A\n\x1b[2J", 0x20), false, HEARD_REGISTRATION}},
      {"query: the asker tells nothing of itself", query_request, std::nullopt},
      {"answer to a query for \"*\": no name of its own", PositiveAnswer(kWildcardName, false),
       std::nullopt},
      {"negative answer", negative, std::nullopt},
      {"registration without the owner's record", no_additional, std::nullopt},
      {"owner's record shorter than an address entry", short_rdata, std::nullopt},
      {"WACK", WithOpcode(Request(NameOpcode::kRegistration, kHost, false), 7), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto heard = Heard(c.packet);
    ASSERT_EQ(heard.has_value(), c.heard.has_value());
    if (!heard) continue;
    EXPECT_EQ(heard->name, c.heard->name);
    EXPECT_EQ(heard->group, c.heard->group);
    EXPECT_EQ(heard->how, c.heard->how);
  }
}

// Every packet cut short, and an overlong name (64 letters where 32 belong): nothing heard,
// and under AddressSanitizer no read past the bytes given.
TEST(CensusNamePacket, CutAndOverlongPacketsYieldNothing) {
  for (const Bytes& whole :
       {Request(NameOpcode::kRegistration, kHost, false),
        Request(NameOpcode::kRelease, kWorkgroup, true), PositiveAnswer(kHost, false)}) {
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_FALSE(Heard(cut)) << "cut at " << size;
    }
  }
  Bytes overlong = Request(NameOpcode::kRegistration, kHost, false);
  overlong[12] = 0x40;
  overlong.insert(overlong.begin() + 13, 32, 'A');
  EXPECT_FALSE(Heard(overlong));
}

TEST(CensusAnnouncement, TakesServerTypeAndCommentOfHostAndLocalMasterAnnouncements) {
  for (std::uint8_t opcode : {kHostAnnouncementOpcode, kLocalMasterAnnouncementOpcode}) {
    const Bytes data = BrowserAnnouncementData(opcode, "WINHOST", 0x00051003, "Samba 4.17");
    const auto announcement = ParseBrowserAnnouncement(data);
    ASSERT_TRUE(announcement) << int{opcode};
    EXPECT_EQ(announcement->server_type, 0x00051003u);
    EXPECT_EQ(announcement->comment, "Samba 4.17");
  }
  // A workgroup's announcement names the workgroup, not the host: not taken.
  EXPECT_FALSE(ParseBrowserAnnouncement(
      BrowserAnnouncementData(kDomainAnnouncementOpcode, "LANWG", 0x80001000, "WINHOST")));
}

TEST(CensusAnnouncement, RefusesWhatIsNotAWholeAnnouncement) {
  const Bytes good = BrowserAnnouncementData(kHostAnnouncementOpcode, "WINHOST", 3, "comment");
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const std::size_t words = 33;
  const std::size_t data_offset = good.size() - (32 + 8);  // the frame: 32 bytes and "comment\0"
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"not SMB", changed(1, 'X')},
      {"another command", changed(4, 0x2F)},
      {"another word count", changed(32, 14)},
      {"not a mailslot write", changed(words + 28, 2)},
      {"another mailslot", changed(words + 36 + 11, 'L')},
      {"data offset past the end", changed(words + 25, 0x7F)},
      {"data count past the end", changed(words + 23, 0x7F)},
      {"frame shorter than an announcement", changed(words + 22, 20)},
      {"another frame", changed(data_offset, 0x08)},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseBrowserAnnouncement(c.data)) << c.what;
  for (std::size_t size = 0; size < data_offset + 32; ++size)
    EXPECT_FALSE(ParseBrowserAnnouncement({good.data(), size})) << "cut at " << size;
}

// A comment without its terminating zero runs to the end of the frame, never past it.
TEST(CensusAnnouncement, CommentStopsAtTheFrame) {
  Bytes data = BrowserAnnouncementData(kHostAnnouncementOpcode, "WINHOST", 3, "abc");
  data.back() = 'd';    // the terminating zero
  data.push_back('X');  // past the frame's data count
  const auto announcement = ParseBrowserAnnouncement(data);
  ASSERT_TRUE(announcement);
  EXPECT_EQ(announcement->comment, "abcd");
}

// A datagram's source name tells its kind only when it is the group the datagram goes to, as
// the monitors send theirs; a host's announcement from its own name, or a datagram from any name
// to a unique one, leaves the kind unknown.
TEST(CensusDatagram, SourceIsAGroupOnlyWhenItIsTheGroupSentTo) {
  const NetbiosName monitors = PaddedName("BrumwickPELLORI", 'N');
  struct Case {
    const char* what;
    std::uint8_t msg_type;
    NetbiosName source, destination;
    NETBIOS_NAME_KIND kind;
  };
  const Case cases[] = {
      {"to its own group", kDirectGroup, monitors, monitors, NETBIOS_NAME_KIND::GROUP},
      {"to a group from the host's name", kDirectGroup, kHost, kWorkgroup,
       NETBIOS_NAME_KIND::UNKNOWN},
      {"to a unique name of the same text", kDirectUnique, kHost, kHost,
       NETBIOS_NAME_KIND::UNKNOWN},
  };
  for (const Case& c : cases) {
    NameCensus census;
    DirectDatagram datagram{};
    datagram.msg_type = c.msg_type;
    datagram.source_name = c.source;
    datagram.destination_name = c.destination;
    TakeDatagramIntoCensus(census, kAddress, datagram, 1);
    ASSERT_EQ(census.hosts.size(), 1u) << c.what;
    EXPECT_EQ(CensusNameKind(census.hosts[0].names[0]), c.kind) << c.what;
  }
}

}  // namespace
}  // namespace nbt
