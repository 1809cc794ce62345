// The files the census is judged and kept by, read as untrusted input: known-hosts files line by
// line (a line that cannot be read is named and skipped), learning durations, and census state
// files, which come back whole or, damaged, cut, foreign or of a later version, not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "report/census_settings.h"
#include "report/census_state.h"
#include "report/known_hosts.h"
#include "tests/support/padded_name.h"

namespace {

TEST(KnownHostsFile, ReadsNamesAndAddressesAndNamesEachLineItSkips) {
  const KNOWN_HOSTS_FILE file = ParseKnownHosts(
      "# the office\n"
      "winhost\n"
      "  PRINTER   10.213.0.7   # by the door\r\n"
      "\n"
      "PRINTER 10.213.0.8\n"
      "A\\x20B\n"
      "TOOLONGNAMEOFAHOST\n"
      "SERVER 10.213.0.300\n"
      "SERVER 10.213.0.3 extra\n"
      "BAD\\q\n"
      "caf\xC3\xA9\n"
      "LAST");
  // There are five hosts: WINHOST, PRINTER twice (a repeated name is kept), "A B" and LAST.
  ASSERT_EQ(file.hosts.size(), 5u);
  EXPECT_EQ(file.hosts[0].name, "WINHOST");
  EXPECT_FALSE(file.hosts[0].address);
  EXPECT_EQ(file.hosts[1].name, "PRINTER");
  EXPECT_EQ(file.hosts[1].address, 0x0AD50007u);
  // The second PRINTER entry keeps its own address, 10.213.0.8.
  EXPECT_EQ(file.hosts[2].address, 0x0AD50008u);
  EXPECT_EQ(file.hosts[3].name, "A B");
  EXPECT_EQ(file.hosts[4].name, "LAST");
  EXPECT_EQ(file.problems,
            (std::vector<std::string>{
                "line 7: a name longer than 15 characters",
                "line 8: \"10.213.0.300\" is not an IPv4 address",
                "line 9: more than a name and an address",
                "line 10: a backslash that is not \\\\, \\t, \\n or \\xNN",
                "line 11: a byte that is not printable ASCII (write other bytes as \\xNN)"}));
}

TEST(KnownHostsFile, WhatWasLearntReadsBackAsTheSameNames) {
  // The names include a space, a '#' and a non-zero suffix, all of which the text must get
  // through.
  std::vector<LEARNT_HOST> learnt = {{PaddedName("WINHOST", 0x00), 0x0AD50003, 1},
                                     {PaddedName("TWO WORDS", 0x00), 0x0AD50004, 1},
                                     {PaddedName("HASH#1", 0x20), 0x0AD50005, 1}};
  // Index 6 is just past "HASH#1", so a 0x01 byte replaces the first padding byte and must be
  // written escaped.
  learnt[2].name[6] = '\x01';
  const std::string text = LearntHostsText(learnt);
  // The name is padded to a 16-wide column before the address comment: "WINHOST" plus 9 spaces.
  EXPECT_EQ(text.substr(0, text.find('\n')), "WINHOST         # 10.213.0.3");
  const KNOWN_HOSTS_FILE file = ParseKnownHosts(text);
  EXPECT_TRUE(file.problems.empty());
  ASSERT_EQ(file.hosts.size(), learnt.size());
  for (std::size_t i = 0; i < learnt.size(); ++i) {
    // Names are compared by `HostNameKey`, so the escaped space, '#' and 0x01 byte must read back
    // as the key of the learnt name.
    EXPECT_EQ(file.hosts[i].name, HostNameKey(learnt[i].name)) << i;
    EXPECT_FALSE(file.hosts[i].address) << "the address stays a comment";
  }
}

TEST(LearnDuration, ReadsNumbersWithUnits) {
  // The units d, h, s and w combine, as in 1d12h = 36 h. A bare number, a bare unit, an unknown
  // unit, zero, a sign and trailing text are refused. 99999999999 weeks overflows 64-bit
  // milliseconds, being about 6e19.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"7d", 7 * 86400000ull}, {"12h", 12 * 3600000ull}, {"1d12h", 36 * 3600000ull},
      {"90s", 90000},          {"2w", 14 * 86400000ull}, {"", std::nullopt},
      {"7", std::nullopt},     {"d", std::nullopt},      {"7x", std::nullopt},
      {"0d", std::nullopt},    {"-1d", std::nullopt},    {"99999999999w", std::nullopt},
      {"7d ", std::nullopt},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(ParseLearnDuration(text), ms) << text;
}

// The state holds wall-clock times, a comment with a newline and a NUL byte, a name with a
// newline, a released name with two heard-how bits, and a second host with nothing but its LANA
// and address.
CENSUS_STATE SampleState() {
  CENSUS_STATE state;
  state.learning_started_ms = 1765630000000;
  state.learnt.push_back({PaddedName("WINHOST", 0x00), 0x0AD50003, 1765630001000});
  SAVED_HOST saved;
  saved.host.lana_num = 1;
  saved.host.address = 0x0AD50003;
  saved.host.first_heard_ms = 1765630000500;
  saved.host.last_heard_ms = 1765630009000;
  saved.host.announced = true;
  saved.host.server_type = 0x00051003;
  // The length of 11 keeps the embedded NUL and the text after it.
  saved.host.comment = std::string("a \n\0comment", 11);
  saved.verdict = HOST_VERDICT::UNKNOWN;
  NETBIOS_CENSUS_NAME name;
  name.name = PaddedName("WIN\nHOST", 0x20);
  name.group = false;
  name.released = true;
  name.heard_how = HEARD_REGISTRATION | HEARD_RELEASE;
  name.first_heard_ms = 1765630000500;
  name.last_heard_ms = 1765630008000;
  saved.host.names.push_back(name);
  name.name = PaddedName("LANWG", 0x1E);
  name.group = true;
  name.released = false;
  saved.host.names.push_back(name);
  state.hosts.push_back(saved);
  state.hosts.push_back({});
  state.hosts.back().host.lana_num = 1;
  state.hosts.back().host.address = 0x0AD50004;
  return state;
}

TEST(CensusStateFile, ComesBackAsItWasWritten) {
  const CENSUS_STATE state = SampleState();
  // Formatting the parsed text again must give the same bytes, so every field makes the round
  // trip.
  const std::string text = FormatCensusState(state);
  std::string why;
  const auto back = ParseCensusState(text, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(FormatCensusState(*back), text);
  ASSERT_EQ(back->hosts.size(), 2u);
  EXPECT_EQ(back->hosts[0].host.comment, state.hosts[0].host.comment);
  EXPECT_EQ(back->hosts[0].verdict, HOST_VERDICT::UNKNOWN);
  EXPECT_EQ(back->hosts[0].host.names[0].name, state.hosts[0].host.names[0].name);
  EXPECT_EQ(back->learnt[0].address, 0x0AD50003u);
  // A file of the version before, which wrote its hex in lower case, reads the same.
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // This makes sure the lower-casing changed some hex, so the check below tests something.
  ASSERT_NE(lower, text);
  const auto earlier = ParseCensusState(lower, &why);
  ASSERT_TRUE(earlier) << why;
  EXPECT_EQ(FormatCensusState(*earlier), text);
}

// This replaces the first match only. If `from` is missing, the test fails instead of silently
// testing the good text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Every kind of damage is refused whole, with a reason, and never read past the text.
TEST(CensusStateFile, DamagedCutForeignAndLaterFilesAreRefused) {
  const std::string good = FormatCensusState(SampleState());
  // Adding a header line and 257 host lines (i from 0 to 256) on LANA 00 gives the 258 lines
  // counted by `end`.
  std::string too_many_hosts = "pellorin-census-state 1\n";
  for (int i = 0; i <= 256; ++i)
    too_many_hosts += "host 00 10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                      " 1 2 - 0 0 -\n";
  too_many_hosts += "end 258\n";
  // The text has a header, one host and 33 names, the 35 lines counted by `end`; each name is 32
  // hex digits, that is 16 bytes.
  std::string too_many_names = "pellorin-census-state 1\nhost 00 10.0.0.1 1 2 - 0 0 -\n";
  for (int i = 0; i <= 32; ++i)
    too_many_names += "name " + std::string(30, '4') + (i < 16 ? "0" : "1") +
                      "0123456789abcdef"[i % 16] + " 0 0 1 1 2\n";
  too_many_names += "end 35\n";
  struct Case {
    const char* what;
    std::string text;
    const char* why;
  };
  // The good text ends in "end 7", the count of its lines before `end`, as in the two texts above.
  const Case cases[] = {
      {"empty", "", "empty"},
      {"foreign", "[global]\nworkgroup = LANWG\n", "not a census state file"},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "not a census state file"},
      {"later version", Replaced(good, "state 1", "state 2"), "written by a later version"},
      {"no version", Replaced(good, "state 1", "state x"), "line 1: not a version"},
      {"cut in a line", good.substr(0, good.size() / 2), "cut short"},
      {"cut before the end", good.substr(0, good.rfind("end")), "cut short"},
      {"wrong count at the end", Replaced(good, "end 7", "end 6"), "a wrong end"},
      {"more after the end", good + "host 00 10.0.0.9 1 2 - 0 0 -\n", "more after the end"},
      {"odd hex", Replaced(good, "57494E", "57494"), "damaged"},
      {"bad address", Replaced(good, "10.213.0.4", "10.213.0.400"), "damaged"},
      {"huge time", Replaced(good, "1765630009000", "99999999999999999999999"), "damaged"},
      {"a field too many", Replaced(good, "learning 1765630000000", "learning 1 2"), "damaged"},
      {"a field missing", Replaced(good, " unknown 1 ", " 1 "), "damaged"},
      {"bad verdict", Replaced(good, "unknown", "maybe"), "damaged"},
      {"LANA past 254", Replaced(good, "host 01", "host 255"), "damaged"},
      {"flag not 0 or 1", Replaced(good, " unknown 1 ", " unknown 2 "), "damaged"},
      {"name of 15 bytes",
       Replaced(good, "4C414E5747202020202020202020201E", "4C414E574720202020202020202020"),
       "damaged"},
      {"unknown line", Replaced(good, "learning", "teaching"), "not a line of a census state"},
      {"name first", Replaced(good, "learning 1765630000000\n", "name 00 0 0 0 0 0\n"),
       "a name before any host"},
      {"a host twice", Replaced(good, "10.213.0.4", "10.213.0.3"), "a host twice"},
      {"too many hosts on a LANA", too_many_hosts, "more hosts on a LANA"},
      {"too many names of a host", too_many_names, "more names of a host"},
  };
  for (const Case& c : cases) {
    std::string why;
    // A copy of its own, so that AddressSanitizer catches a read past its end.
    const std::vector<char> bytes(c.text.begin(), c.text.end());
    // The bytes go in as a pointer and a length with no terminating NUL, so a parser that reads
    // past the size is caught.
    EXPECT_FALSE(ParseCensusState({bytes.data(), bytes.size()}, &why)) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

}  // namespace
