// The census book as the log tells it: hosts called by their own names, judged against the
// known hosts, learnt while learning, restored from an earlier run without being heard first
// again, and unique names two hosts claim.
#include "report/census_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/census_log.h"
#include "report/census_text.h"
#include "tests/support/padded_name.h"

namespace {

// Kind UNKNOWN gives a non-group name heard only by datagram; UNIQUE and GROUP are both marked as
// heard by registration, and only GROUP sets the group flag. First and last heard are both `ms`.
NETBIOS_CENSUS_NAME Name(const NetbiosName& name, NETBIOS_NAME_KIND kind, std::uint64_t ms = 0) {
  NETBIOS_CENSUS_NAME entry;
  entry.name = name;
  entry.group = kind == NETBIOS_NAME_KIND::GROUP;
  entry.heard_how = kind == NETBIOS_NAME_KIND::UNKNOWN ? HEARD_DATAGRAM : HEARD_REGISTRATION;
  entry.first_heard_ms = entry.last_heard_ms = ms;
  return entry;
}

// Short aliases so that the case tables below stay readable.
constexpr auto UNIQUE = NETBIOS_NAME_KIND::UNIQUE;
constexpr auto GROUP = NETBIOS_NAME_KIND::GROUP;
constexpr auto UNKNOWN = NETBIOS_NAME_KIND::UNKNOWN;

// The LANA is left at its default, which the log prints as LANA 00; host and name times are set
// separately by the callers.
NETBIOS_CENSUS_HOST Host(std::uint32_t address, std::vector<NETBIOS_CENSUS_NAME> names,
                         std::uint64_t ms = 0) {
  NETBIOS_CENSUS_HOST host;
  host.address = address;
  host.first_heard_ms = host.last_heard_ms = ms;
  host.names = std::move(names);
  return host;
}

// The lines the log writes for what the book holds after taking in `census` at `ms` (the
// service's clock and the wall clock alike).
std::string CensusLogged(CCensusLog& log, CCensusBook& book, const NETBIOS_CENSUS& census,
                         std::uint64_t ms = 1000) {
  // Both clocks get the same `ms`, so the book's times match the ones given. Stderr is captured
  // only around `log.Take`, so only the log's lines are returned.
  book.Take(census, ms, ms);
  testing::internal::CaptureStderr();
  log.Take(book.Read());
  return testing::internal::GetCapturedStderr();
}

// The cases rank the choice: the workstation name (suffix 0) beats the server name (0x20), which
// beats other unique names, which beat a name of unknown kind. A group name is never used, so a
// host heard only by its group gets "".
TEST(CensusHostName, IsTheHostsOwnUniqueNameNeverAGroupItSendsFrom) {
  const auto monitors = PaddedName("BrumwickPELLORI", 'N');
  const struct {
    const char* what;
    std::vector<NETBIOS_CENSUS_NAME> names;
    std::string host;
  } cases[] = {
      {"a station: its group only", {Name(monitors, GROUP)}, ""},
      {"workstation name before server name",
       {Name(PaddedName("LANWG", 0), GROUP), Name(PaddedName("SRV", 0x20), UNIQUE),
        Name(PaddedName("WS", 0), UNIQUE)},
       "WS"},
      {"server name before other unique names",
       {Name(PaddedName("USER", 0x03), UNIQUE), Name(PaddedName("SRV", 0x20), UNIQUE)},
       "SRV"},
      {"a unique name before one of unknown kind",
       {Name(PaddedName("SOURCE", 0), UNKNOWN), Name(PaddedName("USER", 0x03), UNIQUE)},
       "USER"},
      {"a datagram's source when nothing better",
       {Name(monitors, GROUP), Name(PaddedName("ANNOUNCER", 0), UNKNOWN)},
       "ANNOUNCER"},
  };
  // Every case uses address 1; `what` labels which case failed.
  for (const auto& c : cases) EXPECT_EQ(CensusHostName(Host(1, c.names)), c.host) << c.what;
}

TEST(CensusBook, JudgesHostsByTheKnownHostsFile) {
  CCensusBook book;
  book.Begin({std::vector<KNOWN_HOST>{{"WINHOST", std::nullopt}, {"PRINTER", 0x0AD50007}}, {}}, {},
             0);
  CCensusLog log;
  const auto win = Host(0x0AD50003, {Name(PaddedName("WINHOST", 0), UNIQUE)});
  const auto stranger = Host(0x0AD50009, {Name(PaddedName("STRANGER", 0), UNIQUE)});
  const auto fake_printer = Host(0x0AD50008, {Name(PaddedName("printer", 0), UNIQUE)});
  const auto station = Host(0x0AD50005, {Name(PaddedName("BrumwickPELLORI", 'N'), GROUP)});
  // WINHOST is listed, so it gets only its first-heard line. STRANGER is not listed, so it is also
  // logged as unknown. "printer" matches PRINTER despite its case, but from .8 instead of .7, so
  // it is unknown and from the wrong address. The station has only a group name, so no host name
  // is printed and it is not judged.
  EXPECT_EQ(CensusLogged(log, book, {win, stranger, fake_printer, station}),
            "host first heard: LANA 00, WINHOST, address 10.213.0.3, names WINHOST<00> unique\n"
            "host first heard: LANA 00, STRANGER, address 10.213.0.9, names STRANGER<00> unique\n"
            "unknown host heard: LANA 00, STRANGER, address 10.213.0.9, names STRANGER<00> "
            "unique\n"
            "host first heard: LANA 00, printer, address 10.213.0.8, names printer<00> unique\n"
            "unknown host heard: LANA 00, printer, address 10.213.0.8, names printer<00> unique\n"
            "host name from wrong address: LANA 00, printer<00>, address 10.213.0.8, which the "
            "known-hosts file does not give it\n"
            "host first heard: LANA 00, address 10.213.0.5, names BrumwickPELLORI<4E> group\n");
  // The same census a second time logs nothing, because the log reports only changes since its
  // last reading.
  EXPECT_EQ(CensusLogged(log, book, {win, stranger, fake_printer, station}), "");
  const CENSUS_BOOK_READING reading = book.Read();
  ASSERT_EQ(reading.hosts.size(), 4u);
  // The verdicts come in the order the hosts were taken in.
  const HOST_VERDICT verdicts[] = {HOST_VERDICT::KNOWN, HOST_VERDICT::UNKNOWN,
                                   HOST_VERDICT::UNKNOWN, HOST_VERDICT::UNJUDGED};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(reading.hosts[i].judgement.verdict, verdicts[i]);

  // Without a file or a learning period nothing is judged.
  CCensusBook unjudged;
  // The empty settings give neither a known-hosts list nor a learning period.
  unjudged.Begin({}, {}, 0);
  unjudged.Take({stranger}, 0, 0);
  EXPECT_FALSE(unjudged.Read().judging);
  EXPECT_EQ(unjudged.Read().hosts[0].judgement.verdict, HOST_VERDICT::UNJUDGED);
}

TEST(CensusBook, LearnsTheHostsHeardWhileLearningAndKeepsThemAcrossARestart) {
  CCensusBook book;
  // There is no known-hosts list and a 10000 ms learning period started at 1000, so learning runs
  // until 11000; WINHOST, heard at 2000, falls inside it and is known.
  book.Begin({std::nullopt, 10000}, {}, 1000);
  book.Take({Host(0x0AD50003, {Name(PaddedName("WINHOST", 0), UNIQUE, 2000)}, 2000)}, 2000, 2000);
  EXPECT_TRUE(book.Read().learning);
  EXPECT_EQ(book.Read().hosts[0].judgement.verdict, HOST_VERDICT::KNOWN);

  // Restarted after the period: what it learnt is still known, a newcomer is not.
  CCensusBook after;
  // The restart at 20000 is past 1000 + 10000, so learning is over; the state carries over the
  // learnt host and when learning began.
  after.Begin({std::nullopt, 10000}, book.State(), 20000);
  CCensusLog log;
  const std::string lines =
      CensusLogged(log, after,
                   {Host(0x0AD50003, {Name(PaddedName("WINHOST", 0), UNIQUE, 20000)}, 20000),
                    Host(0x0AD50004, {Name(PaddedName("NEWCOMER", 0), UNIQUE, 20000)}, 20000)},
                   20000);
  // WINHOST comes back from the saved state, already heard and learnt, so nothing is logged for
  // it; NEWCOMER is heard after learning ended and is judged unknown.
  EXPECT_EQ(lines.find("WINHOST"), std::string::npos) << lines;
  EXPECT_NE(lines.find("unknown host heard: LANA 00, NEWCOMER"), std::string::npos) << lines;
  const CENSUS_STATE state = after.State();
  ASSERT_EQ(state.learnt.size(), 1u);
  EXPECT_EQ(state.learnt[0].address, 0x0AD50003u);
  // The start of learning keeps the first run's time, and the newcomer is not added to the learnt
  // list.
  EXPECT_EQ(state.learning_started_ms, 1000u);
}

TEST(CensusBook, RestoredHostsKeepTheirTimesAndAreNotHeardFirstAgain) {
  CCensusBook before;
  // An empty known-hosts list still turns judging on, so a host not in it is unknown.
  before.Begin({std::vector<KNOWN_HOST>{}, {}}, {}, 0);
  // The service heard the host at steady time 5000 while the wall clock read `wall_then`; the
  // saved times below are wall-clock times.
  const std::uint64_t wall_then = 1765630000000;
  // Heard by the service 5 s after it started, when the wall clock read wall_then.
  before.Take({Host(0x0AD50003, {Name(PaddedName("WINHOST", 0), UNIQUE, 5000)}, 5000)}, 5000,
              wall_then);
  const CENSUS_STATE state = before.State();
  ASSERT_EQ(state.hosts.size(), 1u);
  EXPECT_EQ(state.hosts[0].host.last_heard_ms, wall_then);
  EXPECT_EQ(state.hosts[0].verdict, HOST_VERDICT::UNKNOWN);

  // A minute later, after a reboot (the steady clock began again): the host is where it was,
  // unknown as before and not said again; a name new since then is.
  CCensusBook after;
  // `Begin` takes the wall time of the new run, a minute on.
  after.Begin({std::vector<KNOWN_HOST>{}, {}}, state, wall_then + 60000);
  CCensusLog log;
  // An empty census at steady time 100 logs nothing for the restored host.
  EXPECT_EQ(CensusLogged(log, after, {}, 100), "");
  EXPECT_EQ(after.Read().hosts[0].host.last_heard_ms, wall_then);
  // The host is heard at steady 300 and taken in at steady 400 with wall time `wall_then + 60100`.
  // So it was last heard 100 ms before, at `wall_then + 60000`; its <20> name is new and gets a
  // name-heard line.
  after.Take({Host(0x0AD50003, {Name(PaddedName("WINHOST", 0x20), UNIQUE, 300)}, 300)}, 400,
             wall_then + 60100);
  testing::internal::CaptureStderr();
  log.Take(after.Read());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "host name heard: LANA 00, WINHOST<20>, address 10.213.0.3, unique\n");
  const BOOK_HOST host = after.Read().hosts[0];
  // The first-heard time survives the restart, and the restored <00> name joins the new <20> name,
  // making two.
  EXPECT_EQ(host.host.first_heard_ms, wall_then);
  EXPECT_EQ(host.host.last_heard_ms, wall_then + 60000);
  EXPECT_EQ(host.host.names.size(), 2u);
}

TEST(CensusBook, AUniqueNameTwoHostsClaimIsAConflictAndRolesAreNamed) {
  CCensusBook book;
  // No judging, so the only lines are first-heard and conflict lines.
  book.Begin({}, {}, 0);
  CCensusLog log;
  auto first = Host(0x0AD50003, {Name(PaddedName("TWIN", 0), UNIQUE, 1000)}, 1000);
  // The log turns server type 0x00040003 into the roles workstation, server, master browser.
  first.announced = true;
  first.server_type = 0x00040003;
  const auto second = Host(0x0AD50004, {Name(PaddedName("TWIN", 0), UNIQUE, 1000)}, 1000);
  // Sharing a group name, or a source name of unknown kind, is none.
  const auto third = Host(0x0AD50005, {Name(PaddedName("TWIN", 0), UNKNOWN, 1000)}, 1000);
  // Only the two unique claims (.3 and .4) make the conflict; the third host's name of unknown
  // kind is printed without a kind.
  EXPECT_EQ(CensusLogged(log, book, {first, second, third}),
            "host first heard: LANA 00, TWIN, address 10.213.0.3, names TWIN<00> unique, roles "
            "workstation, server, master browser\n"
            "host first heard: LANA 00, TWIN, address 10.213.0.4, names TWIN<00> unique\n"
            "host first heard: LANA 00, TWIN, address 10.213.0.5, names TWIN<00>\n"
            "host name conflict: LANA 00, TWIN<00> claimed by addresses 10.213.0.3, "
            "10.213.0.4\n");
  // An ongoing conflict is not logged again.
  EXPECT_EQ(CensusLogged(log, book, {first, second, third}), "");
  // A host silent for longer than a conflict lasts no longer claims the name.
  EXPECT_TRUE(book.Read().conflicts.size() == 1);
  // The second host is heard again at `NAME_CONFLICT_HEARD_WITHIN_MS + 2000` while the first was
  // last heard at 1000. The gap of `NAME_CONFLICT_HEARD_WITHIN_MS + 1000` is past the window, so
  // one claimant is left and the conflict ends.
  book.Take({Host(0x0AD50004, {Name(PaddedName("TWIN", 0), UNIQUE, 1000)},
                  NAME_CONFLICT_HEARD_WITHIN_MS + 2000)},
            NAME_CONFLICT_HEARD_WITHIN_MS + 2000, NAME_CONFLICT_HEARD_WITHIN_MS + 2000);
  EXPECT_TRUE(book.Read().conflicts.empty());
}

}  // namespace
