// The census of the LAN's other NetBIOS hosts against a real one: Samba's nmbd, with a netbios
// name and workgroup of its own, on a host beside two stations. What nmbd tells of itself
// unasked (registrations, browser announcements) reaches each station's log and metrics with
// its address and names within 30 s; when nmbd stops, its release (or, without one, the time
// it has gone unheard) shows; the station list still holds only the two stations.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"
#include "tests/support/rfc1002_datagram.h"

namespace {

constexpr char kNmbdAddress[] = "10.213.0.3";
constexpr int kHeardWithinMs = 30000;

// "family{labels} value" lines of the scrape that carry every one of `parts`.
std::vector<std::string> SampleLines(const std::string& text, const std::string& family,
                                     const std::vector<std::string>& parts) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(family + "{", 0) != 0) continue;
    if (std::all_of(parts.begin(), parts.end(),
                    [&](const std::string& part) { return line.find(part) != std::string::npos; }))
      found.push_back(line);
  }
  return found;
}

double LineValue(const std::string& line) { return std::stod(line.substr(line.rfind(' ') + 1)); }

// Stations on hosts 1 and 2; host 3 is another NetBIOS host.
class StationsBesideAnotherHost : public MonitorLan {
 protected:
  // The full list of a station: the two stations, not host 3.
  std::vector<StationRow> StationsOnly(int host) const {
    std::vector<StationRow> rows = FullList(host);
    std::erase_if(rows, [&](const StationRow& row) { return row.node == NodeAddress(3, 0); });
    return rows;
  }
  bool ListsStationsOnly(int host) { return SameRows(Station(host).Rows(), StationsOnly(host)); }
  bool WaitForStationsOnly(int host, int timeout_ms) {
    return Station(host).WaitForRows(
        [&](const auto& rows) { return SameRows(rows, StationsOnly(host)); }, timeout_ms);
  }
};

class CensusBesideNmbd : public StationsBesideAnotherHost {
 protected:
  void SetUp() override {
    if (!OnPath("nmbd")) GTEST_SKIP() << "nmbd is not installed (Debian package samba)";
    BuildLan(3, false);
    if (HasFatalFailure() || IsSkipped()) return;
    char pattern[] = "/tmp/pellorin-census-nmbd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream conf(dir_ + "/smb.conf");
    conf << "[global]\nnetbios name = WINHOST\nworkgroup = LANWG\nserver string = census peer\n"
            "interfaces = eth0\nbind interfaces only = yes\nlocal master = yes\n"
            "preferred master = yes\nos level = 20\n";
    for (const char* what :
         {"lock directory", "state directory", "cache directory", "pid directory", "private dir"})
      conf << what << " = " << dir_ << "\n";
    conf << "log file = " << dir_ << "/log\n";
  }
  void TearDown() override {
    nmbd_.reset();
    MonitorLan::TearDown();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void StartNmbd() {
    nmbd_ = std::make_unique<Subprocess>(
        std::vector<std::string>{"ip", "netns", "exec", Lan().Host(3), "nmbd", "-F",
                                 "--no-process-group", "-s", dir_ + "/smb.conf"});
  }
  std::string NmbdLog() const {
    std::ifstream log(dir_ + "/log");
    return std::string((std::istreambuf_iterator<char>(log)), {});
  }

  std::string dir_;
  std::unique_ptr<Subprocess> nmbd_;
};

// What one station told of the nmbd host so far: log lines and metrics.
struct StationView {
  std::vector<std::string> log;
  std::set<std::string> logged_names;  // "NAME<XX> kind" of the host's lines
  bool first_heard = false, released = false;

  void Read(Subprocess& process, int timeout_ms) {
    while (auto line = process.ReadLine(Subprocess::Stream::kErr, timeout_ms)) {
      log.push_back(*line);
      const std::string address = std::string(", address ") + kNmbdAddress;
      if (line->find(address) == std::string::npos) continue;
      if (line->rfind("host first heard: LANA 00, WINHOST" + address, 0) == 0) {
        first_heard = true;
        const auto names = line->find(", names ");
        std::string rest = names == std::string::npos ? "" : line->substr(names + 8);
        for (std::size_t at = 0; at < rest.size();) {
          const auto end = std::min(rest.find(", ", at), rest.size());
          logged_names.insert(rest.substr(at, end - at));
          at = end + 2;
        }
      } else if (line->rfind("host name heard: LANA 00, ", 0) == 0) {
        // "host name heard: LANA 00, NAME<XX>, address A, kind"
        const std::string rest = line->substr(26);
        logged_names.insert(rest.substr(0, rest.find(',')) + " " +
                            rest.substr(rest.rfind(' ') + 1));
      } else if (line->rfind("host released: LANA 00, WINHOST" + address, 0) == 0) {
        released = true;
      }
      timeout_ms = 0;
    }
  }
  std::string Describe() const {
    std::string text;
    for (const auto& line : log) text += line + "\n";
    return text;
  }
};

TEST_F(CensusBesideNmbd, StationsLogAndExportTheNmbdHostAndItsRelease) {
  StartAll({1, 2}, {"env", kHostMetricsSetting});
  for (int host : {1, 2})
    ASSERT_TRUE(WaitForStationsOnly(host, kFullListMs)) << DescribeRows(Station(host).Rows());
  StationView view[3];
  for (int host : {1, 2}) {
    ASSERT_EQ(MetricsUrl(Station(host).Process(), 5000, &view[host].log), kHostMetricsUrl);
  }
  const std::string url = kHostMetricsUrl;
  const auto scrape = [&](int host) {
    return ScrapeMetrics(url, {"ip", "netns", "exec", Lan().Host(host)});
  };
  const std::vector<std::string> expected_names = {"WINHOST<00> unique", "WINHOST<20> unique",
                                                   "LANWG<00> group"};
  const auto metric_names = [&](const std::string& text) {
    std::set<std::string> names;
    for (const std::string& line : SampleLines(text, "pellorin_census_name_last_heard_seconds",
                                               {std::string("address=\"") + kNmbdAddress + "\""})) {
      const auto at = line.find("name=\"") + 6;
      const auto kind_at = line.find("kind=\"") + 6;
      names.insert(line.substr(at, line.find('"', at) - at) + " " +
                   line.substr(kind_at, line.find('"', kind_at) - kind_at));
    }
    return names;
  };
  const auto has_all = [&](const std::set<std::string>& names) {
    return std::all_of(expected_names.begin(), expected_names.end(),
                       [&](const std::string& name) { return names.count(name) > 0; });
  };

  StartNmbd();
  const auto started = std::chrono::steady_clock::now();
  long heard_ms[3] = {-1, -1, -1};
  std::string last_scrape[3];
  while (MillisecondsSince(started) < kHeardWithinMs && (heard_ms[1] < 0 || heard_ms[2] < 0)) {
    for (int host : {1, 2}) {
      view[host].Read(Station(host).Process(), 100);
      if (heard_ms[host] >= 0) continue;
      last_scrape[host] = scrape(host);
      if (view[host].first_heard && has_all(view[host].logged_names) &&
          has_all(metric_names(last_scrape[host])))
        heard_ms[host] = MillisecondsSince(started);
    }
  }
  for (int host : {1, 2}) {
    EXPECT_GE(heard_ms[host], 0) << "station " << host << " log:\n"
                                 << view[host].Describe() << "metrics:\n"
                                 << last_scrape[host] << "nmbd log:\n"
                                 << NmbdLog();
    std::printf("station %d: nmbd host in log and metrics %ld ms after nmbd started\n", host,
                heard_ms[host]);
    // nmbd and the other station: a station is a NetBIOS host too.
    EXPECT_EQ(SampleValue(last_scrape[host], "pellorin_census_hosts", "lana", "00"), 2)
        << last_scrape[host];
    EXPECT_EQ(PromtoolProblems(last_scrape[host]), "");
  }
  if (HasFailure()) return;

  // nmbd ends as its service manager would end it.
  nmbd_->Signal(SIGTERM);
  EXPECT_EQ(nmbd_->CloseAndWait(10000), 0);
  const auto stopped = std::chrono::steady_clock::now();
  // Released, or else unheard: the host's last-heard time grows past the time since it stopped.
  long shown_ms[3] = {-1, -1, -1};
  bool release_shown[3] = {false, false, false};
  while (MillisecondsSince(stopped) < 15000 && (shown_ms[1] < 0 || shown_ms[2] < 0)) {
    for (int host : {1, 2}) {
      view[host].Read(Station(host).Process(), 100);
      if (shown_ms[host] >= 0) continue;
      // Taken before the scrape: the host was last heard before it stopped, so the age the
      // scrape then reads is at least this, however long the scrape takes.
      const long since_stop_ms = MillisecondsSince(stopped);
      const std::string text = scrape(host);
      const auto released = SampleLines(text, "pellorin_census_host_released",
                                        {std::string("address=\"") + kNmbdAddress + "\""});
      const auto unheard = SampleLines(text, "pellorin_census_host_last_heard_seconds",
                                       {std::string("address=\"") + kNmbdAddress + "\""});
      release_shown[host] =
          view[host].released && released.size() == 1 && LineValue(released[0]) == 1;
      if (release_shown[host] ||
          (unheard.size() == 1 && LineValue(unheard[0]) * 1000 >= since_stop_ms &&
           since_stop_ms > 5000))
        shown_ms[host] = MillisecondsSince(stopped);
    }
  }
  for (int host : {1, 2}) {
    EXPECT_GE(shown_ms[host], 0) << view[host].Describe();
    std::printf("station %d: nmbd's end shown (%s) %ld ms after it stopped\n", host,
                release_shown[host] ? "released" : "unheard", shown_ms[host]);
  }

  // The station list is the stations' own: nmbd is not among its rows.
  for (int host : {1, 2}) {
    // Both Active at the latest one datagram after an ageing pass's dip.
    EXPECT_TRUE(WaitForStationsOnly(host, 2000)) << DescribeRows(Station(host).Rows());
    for (const std::string& line : view[host].log)
      EXPECT_EQ(line.find("station first heard: LANA 00, WINHOST"), std::string::npos) << line;
  }
}

// A host that releases its names as it leaves (here made by hand, byte for byte): the station
// logs it released, the metrics mark each name and the host released; heard again, it is back.
// Names with control characters come out escaped, never as raw bytes that could forge a line.
class CensusOfHandMadeHost : public MonitorLan {
 protected:
  void SetUp() override { BuildLan(2, false); }
};

TEST_F(CensusOfHandMadeHost, ReleaseIsLoggedAndExportedAndNamesAreEscaped) {
  Start(1, {"env", kHostMetricsSetting});
  StationView view;
  ASSERT_EQ(MetricsUrl(Station(1).Process(), 5000, &view.log), kHostMetricsUrl);
  const std::string leaver = "LEAVER         ";
  const std::string forger = "EVIL\n\x1b[2Jfirst ";  // 15 bytes: a line feed, an escape
  const auto send = [&](bool release, const std::string& name, bool group) {
    RunIn(Lan().Host(2), {UDP_PEER, "send", "10.213.0.255", "137",
                          NameRequestHex(release, name, group, 0x0AD50002), "137"});
  };
  send(false, leaver + '\x00', false);
  send(false, "LEAVERWG       " + std::string(1, '\x00'), true);
  send(false, forger + '\x20', false);
  // Whether a line logged so far starts with `start` (or, with `anywhere`, holds it).
  const auto logged = [&](const std::string& start, bool anywhere = false) {
    return std::any_of(view.log.begin(), view.log.end(), [&](const std::string& line) {
      return anywhere ? line.find(start) != std::string::npos : line.rfind(start, 0) == 0;
    });
  };
  const auto read_until = [&](const std::string& start, bool anywhere = false) {
    for (auto begin = std::chrono::steady_clock::now();
         !logged(start, anywhere) && MillisecondsSince(begin) < 5000;)
      view.Read(Station(1).Process(), 100);
    return logged(start, anywhere);
  };
  ASSERT_TRUE(read_until("host first heard: LANA 00, LEAVER, address 10.213.0.2"))
      << view.Describe();
  // Every line a host's names make starts as the log's own lines do.
  for (const std::string& line : view.log) {
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_TRUE(line.rfind("host ", 0) == 0 || line.rfind("station ", 0) == 0 ||
                line.rfind("pellorin: ", 0) == 0)
        << line;
  }
  const std::string escaped = "EVIL\\n\\x1B[2Jfirst<20>";
  read_until(escaped, true);  // in the first line, or a line of its own
  EXPECT_TRUE(logged("host name heard: LANA 00, " + escaped + ", address 10.213.0.2, unique") ||
              logged("host first heard: LANA 00, LEAVER, address 10.213.0.2, names LEAVER<00> "
                     "unique, LEAVERWG<00> group, " +
                     escaped + " unique"))
      << view.Describe();

  send(true, leaver + '\x00', false);
  send(true, "LEAVERWG       " + std::string(1, '\x00'), true);
  send(true, forger + '\x20', false);
  EXPECT_TRUE(read_until("host released: LANA 00, LEAVER, address 10.213.0.2")) << view.Describe();
  const std::string text = ScrapeMetrics(kHostMetricsUrl, {"ip", "netns", "exec", Lan().Host(1)});
  EXPECT_EQ(SampleLines(text, "pellorin_census_host_released",
                        {"address=\"10.213.0.2\"", "host=\"LEAVER\"", "} 1"})
                .size(),
            1u)
      << text;
  EXPECT_EQ(SampleLines(text, "pellorin_census_name_released",
                        {"name=\"LEAVERWG<00>\"", "kind=\"group\"", "} 1"})
                .size(),
            1u)
      << text;
  EXPECT_EQ(PromtoolProblems(text), "");

  send(false, leaver + '\x00', false);
  EXPECT_TRUE(read_until("host back: LANA 00, LEAVER, address 10.213.0.2")) << view.Describe();
}

// A host floods the LAN with registrations, announcements and names never sent before, from
// 1,000 addresses: the station keeps running, its census stays at its bound (the addresses it
// has no room for are counted), its list still holds the two stations, both Active.
class CensusUnderFlood : public StationsBesideAnotherHost {
 protected:
  void SetUp() override {
    BuildLan(3, false);
    if (HasFatalFailure() || IsSkipped()) return;
    // The stations take the flood's made-up sources (10.214.0.0/16) as the LAN's own.
    for (int host : {1, 2}) {
      RunIn(Lan().Host(host),
            {"sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.eth0.rp_filter=0"});
      RunIn(Lan().Host(host), {"ip", "route", "add", "10.214.0.0/16", "dev", "eth0"});
    }
  }
};

TEST_F(CensusUnderFlood, CensusStaysBoundedAndTheListWhole) {
  StartAll({1, 2}, {"env", kHostMetricsSetting});
  StationView view, other;
  ASSERT_EQ(MetricsUrl(Station(1).Process(), 5000, &view.log), kHostMetricsUrl);
  ASSERT_TRUE(WaitForStationsOnly(1, kFullListMs)) << DescribeRows(Station(1).Rows());

  constexpr int kSeconds = 8;
  Subprocess flood({"ip", "netns", "exec", Lan().Host(3), CENSUS_FLOOD, "10.213.0.255", "2000",
                    std::to_string(kSeconds), "1000"});
  // The stations' logs are read all along, as a journal would take them.
  const auto read_logs = [&] {
    view.Read(Station(1).Process(), 100);
    other.Read(Station(2).Process(), 100);
  };
  for (auto start = std::chrono::steady_clock::now(); MillisecondsSince(start) < kSeconds * 1000;)
    read_logs();
  const std::string sent = flood.ReadLine(Subprocess::Stream::kOut, 5000).value_or("0");
  EXPECT_GT(std::stol(sent), 2000 * (kSeconds - 1)) << sent;

  EXPECT_EQ(Station(1).WaitForExit(0), -1) << "the station ended";
  const std::string text = ScrapeMetrics(kHostMetricsUrl, {"ip", "netns", "exec", Lan().Host(1)});
  EXPECT_EQ(SampleValue(text, "pellorin_census_hosts", "lana", "00"), 256) << text;
  EXPECT_GT(SampleValue(text, "pellorin_census_hosts_turned_away_total", "lana", "00").value_or(0),
            0);
  // The other station was heard before the flood: it kept its place.
  EXPECT_EQ(SampleLines(text, "pellorin_census_host_released", {"address=\"10.213.0.2\""}).size(),
            1u);
  // No host holds more names than the census keeps of one.
  std::map<std::string, int> names_of;
  for (const std::string& line : SampleLines(text, "pellorin_census_name_released", {})) {
    const auto at = line.find("address=");
    ++names_of[line.substr(at, line.find(',', at) - at)];
  }
  EXPECT_EQ(names_of.size(), 256u);
  for (const auto& [address, names] : names_of) EXPECT_LE(names, 32) << address;
  // Both Active again at the latest one datagram after an ageing pass's dip.
  bool whole = false;
  for (auto start = std::chrono::steady_clock::now(); !whole && MillisecondsSince(start) < 2000;) {
    read_logs();
    whole = ListsStationsOnly(1);
  }
  EXPECT_TRUE(whole) << DescribeRows(Station(1).Rows());
  long lines = 0;
  for (const std::string& line : view.log) lines += line.rfind("host ", 0) == 0;
  std::printf("flood of %s packets from 1,000 addresses: %ld census lines logged\n", sent.c_str(),
              lines);
  EXPECT_LE(lines, 256 * 32);

  // They end as a service manager ends them, their logs still read.
  for (int host : {1, 2}) Station(host).Signal(SIGTERM);
  for (auto start = std::chrono::steady_clock::now();
       (Station(1).WaitForExit(0) == -1 || Station(2).WaitForExit(0) == -1) &&
       MillisecondsSince(start) < 5000;)
    read_logs();
  for (int host : {1, 2}) EXPECT_EQ(Station(host).WaitForExit(0), 0);
}

}  // namespace
