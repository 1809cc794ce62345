// The census of one LANA: what it keeps of each host and name, and that it stays within its
// size, fair to the hosts already heard, whatever a host floods it with.
#include "platform/netbios/nbt/name_census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/padded_name.h"

namespace nbt {
namespace {

const NetbiosName kWinHost = PaddedName("WINHOST", 0x00);
const NetbiosName kLanWorkgroup = PaddedName("LANWG", 0x00);
constexpr std::uint32_t kWinHostAddress = 0x0AD50003;

const NETBIOS_CENSUS_HOST* Host(const NameCensus& census, std::uint32_t address) {
  for (const auto& host : census.hosts)
    if (host.address == address) return &host;
  return nullptr;
}

const NETBIOS_CENSUS_NAME* Entry(const NETBIOS_CENSUS_HOST& host, const NetbiosName& name) {
  for (const auto& entry : host.names)
    if (entry.name == name) return &entry;
  return nullptr;
}

TEST(NameCensus, KeepsEachHostsNamesWithHowAndWhenTheyWereHeard) {
  NameCensus census;
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_REGISTRATION}, 1000);
  RecordHeardName(census, kWinHostAddress, {kLanWorkgroup, true, HEARD_REGISTRATION}, 1100);
  // A datagram's source name tells nothing of its kind: the kind heard before stays.
  RecordHeardName(census, kWinHostAddress, {kLanWorkgroup, std::nullopt, HEARD_DATAGRAM}, 5000);
  RecordAnnouncement(census, kWinHostAddress, 0x00051003, "Samba");
  RecordAnnouncement(census, 0x0AD50009, 1, "nobody heard before");

  ASSERT_EQ(census.hosts.size(), 1u);
  const NETBIOS_CENSUS_HOST& host = census.hosts[0];
  EXPECT_EQ(host.first_heard_ms, 1000u);
  EXPECT_EQ(host.last_heard_ms, 5000u);
  EXPECT_TRUE(host.announced);
  EXPECT_EQ(host.server_type, 0x00051003u);
  EXPECT_EQ(host.comment, "Samba");
  ASSERT_EQ(host.names.size(), 2u);
  EXPECT_EQ(host.names[0].name, kWinHost);
  const NETBIOS_CENSUS_NAME* group = Entry(host, kLanWorkgroup);
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->group);
  EXPECT_EQ(group->heard_how, HEARD_REGISTRATION | HEARD_DATAGRAM);
  EXPECT_EQ(group->first_heard_ms, 1100u);
  EXPECT_EQ(group->last_heard_ms, 5000u);
  EXPECT_FALSE(IsHostReleased(host));
}

TEST(NameCensus, HostIsReleasedOnceEveryNameIsAndBackWhenOneIsHeardAgain) {
  NameCensus census;
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_REGISTRATION}, 1000);
  RecordHeardName(census, kWinHostAddress, {kLanWorkgroup, true, HEARD_REGISTRATION}, 1000);
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_RELEASE}, 2000);
  EXPECT_FALSE(IsHostReleased(census.hosts[0]));
  RecordHeardName(census, kWinHostAddress, {kLanWorkgroup, true, HEARD_RELEASE}, 2100);
  EXPECT_TRUE(IsHostReleased(census.hosts[0]));
  EXPECT_EQ(census.hosts[0].last_heard_ms, 2100u);
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_REGISTRATION}, 9000);
  EXPECT_FALSE(IsHostReleased(census.hosts[0]));
  EXPECT_FALSE(Entry(census.hosts[0], kWinHost)->released);
  EXPECT_TRUE(Entry(census.hosts[0], kLanWorkgroup)->released);
}

// One host sending ever-new names keeps at most kCensusMaxNames; its released names go first,
// then those unheard longest; another host's names are untouched.
TEST(NameCensus, HostFloodingNewNamesDisplacesOnlyItsOwn) {
  NameCensus census;
  constexpr std::uint32_t kFlooder = 0x0AD50066;
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_REGISTRATION}, 0);
  RecordHeardName(census, kFlooder, {PaddedName("KEPT", 0x00), false, HEARD_REGISTRATION}, 0);
  RecordHeardName(census, kFlooder, {PaddedName("GONE", 0x00), false, HEARD_RELEASE}, 1);
  for (std::uint64_t i = 0; i < 10000; ++i) {
    RecordHeardName(
        census, kFlooder,
        {PaddedName("F" + std::to_string(i), static_cast<UCHAR>(i)), false, HEARD_DATAGRAM},
        10 + i);
    if (i % 10 == 0)  // KEPT is heard more often than the names pass: never unheard longest
      RecordHeardName(census, kFlooder, {PaddedName("KEPT", 0x00), false, HEARD_REFRESH}, 10 + i);
  }
  const NETBIOS_CENSUS_HOST* flooder = Host(census, kFlooder);
  ASSERT_TRUE(flooder);
  EXPECT_EQ(flooder->names.size(), kCensusMaxNames);
  EXPECT_TRUE(Entry(*flooder, PaddedName("KEPT", 0x00)));
  EXPECT_FALSE(Entry(*flooder, PaddedName("GONE", 0x00)));
  EXPECT_TRUE(Entry(*flooder, PaddedName("F9999", static_cast<UCHAR>(9999))));
  const NETBIOS_CENSUS_HOST* other = Host(census, kWinHostAddress);
  ASSERT_TRUE(other);
  ASSERT_EQ(other->names.size(), 1u);
  EXPECT_EQ(other->names[0].name, kWinHost);
}

// Ever-new addresses, one packet each, as fast as they come: the census holds at most
// kCensusMaxHosts; the hosts heard lately stay; a released host gives way first, and a host
// unheard for kCensusEvictAfterMs gives way to a newcomer.
TEST(NameCensus, FloodOfNewAddressesCannotPushOutHostsHeardLately) {
  NameCensus census;
  constexpr std::uint32_t kReleased = 0x0AD50002;
  RecordHeardName(census, kReleased, {PaddedName("LEFT", 0x00), false, HEARD_RELEASE}, 0);
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_REGISTRATION}, 0);
  std::uint64_t now = 1;
  for (std::uint32_t i = 0; i < 100000; ++i, ++now) {
    RecordHeardName(census, 0x0B000000 + i, {PaddedName("X", 0x00), false, HEARD_DATAGRAM}, now);
    if (i % 1000 == 0)
      RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_REFRESH}, now);
  }
  EXPECT_EQ(census.hosts.size(), kCensusMaxHosts);
  EXPECT_TRUE(Host(census, kWinHostAddress));
  EXPECT_FALSE(Host(census, kReleased)) << "the released host gave way first";
  // Every newcomer after the first few that filled it was turned away or took the place of a
  // host unheard for kCensusEvictAfterMs.
  EXPECT_GT(census.hosts_turned_away, 0u);

  // Later, the hosts heard then have gone unheard long enough: newcomers take their places,
  // the one heard lately stays.
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_REFRESH},
                  now + kCensusEvictAfterMs);
  const std::uint64_t turned_away = census.hosts_turned_away;
  for (std::uint32_t i = 0; i < 50; ++i)
    RecordHeardName(census, 0x0C000000 + i, {PaddedName("Y", 0x00), false, HEARD_DATAGRAM},
                    now + kCensusEvictAfterMs);
  EXPECT_EQ(census.hosts_turned_away, turned_away);
  EXPECT_TRUE(Host(census, 0x0C000000 + 49));
  EXPECT_TRUE(Host(census, kWinHostAddress));
  EXPECT_EQ(census.hosts.size(), kCensusMaxHosts);
}

TEST(NameCensus, CommentIsCutToWhatAnAnnouncementCarries) {
  NameCensus census;
  RecordHeardName(census, kWinHostAddress, {kWinHost, false, HEARD_ANNOUNCEMENT}, 0);
  RecordAnnouncement(census, kWinHostAddress, 1, std::string(1000, 'c'));
  EXPECT_EQ(census.hosts[0].comment, std::string(kCensusMaxComment, 'c'));
}

}  // namespace
}  // namespace nbt
