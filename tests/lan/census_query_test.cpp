// The census complete on start: a station started on a LAN whose NetBIOS hosts (Samba's nmbd)
// have run for 40 s names every one of them within 10 s from the answers to its own questions
// (node status, the only packets that carry all of a host's names, so that nothing the hosts
// send by themselves can pass the test), the same hosts with the same names as nbtscan lists
// from another host, with one broadcast and one node status request per host on the wire
// (tshark). With PELLORIN_CENSUS_QUERY=off it sends nothing for the census.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"

namespace {

constexpr int kNmbdHosts = 3;  // hosts 1 to 3; the station is host 4, nbtscan runs on host 5
constexpr int kStationHost = 4;
constexpr int kNamedWithinMs = 10000;
constexpr int kNmbdAgeS = 40;  // how long the nmbd hosts have run when the station starts
constexpr char kStationAddress[] = "10.213.0.4";

std::string HostAddress(int host) { return "10.213.0." + std::to_string(host); }

// The value of label `name` in a sample line.
std::string LabelOf(const std::string& line, const std::string& name) {
  const auto at = line.find(name + "=\"");
  if (at == std::string::npos) return "";
  const auto begin = at + name.size() + 2;
  return line.substr(begin, line.find('"', begin) - begin);
}

// "NAME<XX> unique|group" by address, as the census's metrics tell the names it took from a
// node status answer.
std::map<std::string, std::set<std::string>> NamesFromStatus(const std::string& text) {
  std::set<std::pair<std::string, std::string>> from_status;  // address, name
  std::map<std::pair<std::string, std::string>, std::string> kinds;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("pellorin_census_name_heard{", 0) == 0 && LabelOf(line, "how") == "status")
      from_status.insert({LabelOf(line, "address"), LabelOf(line, "name")});
    if (line.rfind("pellorin_census_name_last_heard_seconds{", 0) == 0)
      kinds[{LabelOf(line, "address"), LabelOf(line, "name")}] = LabelOf(line, "kind");
  }
  std::map<std::string, std::set<std::string>> names;
  for (const auto& key : from_status) names[key.first].insert(key.second + " " + kinds[key]);
  return names;
}

// The same from nbtscan's verbose, script-friendly listing ("10.213.0.1:NMB1           :00U").
std::map<std::string, std::set<std::string>> NamesFromNbtscan(const std::string& listing) {
  std::map<std::string, std::set<std::string>> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find(':'), last = line.rfind(':');
    if (first == std::string::npos || last == first || line.size() != last + 4) continue;
    std::string name = line.substr(first + 1, last - first - 1);
    name.erase(name.find_last_not_of(' ') + 1);
    std::string suffix = line.substr(last + 1, 2);
    for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names[line.substr(0, first)].insert(name + "<" + suffix + "> " +
                                        (line.back() == 'G' ? "group" : "unique"));
  }
  return names;
}

// Name service packets on the LAN's switch, as "source|destination|info" lines.
class NameServiceCapture {
 public:
  explicit NameServiceCapture(const std::string& switch_ns)
      : tshark_({"ip",     "netns", "exec",         switch_ns, "tshark", "-i",
                 "br0",    "-f",    "udp port 137", "-l",      "-n",     "-T",
                 "fields", "-E",    "separator=|",  "-e",      "ip.src", "-e",
                 "ip.dst", "-e",    "_ws.col.Info"}) {}
  bool Started() {
    while (auto line = tshark_.ReadLine(Subprocess::Stream::kErr, 20000))
      if (line->find("Capturing on") != std::string::npos) {
        // It says so a moment before its capture takes the first packet.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return true;
      }
    return false;
  }
  // Stops the capture; the lines sent from `source`.
  std::vector<std::string> SentFrom(const std::string& source) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last ones reach tshark
    tshark_.Signal(SIGINT);
    EXPECT_EQ(tshark_.CloseAndWait(10000), 0);
    std::vector<std::string> sent;
    std::istringstream lines(tshark_.Rest(Subprocess::Stream::kOut));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(source + "|", 0) == 0) sent.push_back(line);
    return sent;
  }

 private:
  Subprocess tshark_;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class CensusQueryOnStart : public MonitorLan {
 protected:
  void SetUp() override {
    for (const char* tool : {"nmbd", "nbtscan", "tshark"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    BuildLan(5, false);
    if (HasFatalFailure() || IsSkipped()) return;
    char pattern[] = "/tmp/pellorin-census-query-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    nmbd_.clear();
    MonitorLan::TearDown();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // nmbd on each of hosts 1 to 3 as NMB<i> of workgroup LANWG. None stands as the local
  // master browser, so that no host's name table changes while the test compares listings.
  void StartNmbdHosts() {
    for (int host = 1; host <= kNmbdHosts; ++host) {
      const std::string dir = dir_ + "/nmb" + std::to_string(host);
      std::filesystem::create_directory(dir);
      std::ofstream conf(dir + "/smb.conf");
      conf << "[global]\nnetbios name = NMB" << host
           << "\nworkgroup = LANWG\ninterfaces = eth0\nbind interfaces only = yes\n"
              "local master = no\n";
      for (const char* what :
           {"lock directory", "state directory", "cache directory", "pid directory", "private dir"})
        conf << what << " = " << dir << "\n";
      conf << "log file = " << dir << "/log\n";
      conf.close();
      nmbd_.push_back(std::make_unique<Subprocess>(
          std::vector<std::string>{"ip", "netns", "exec", Lan().Host(host), "nmbd", "-F",
                                   "--no-process-group", "-s", dir + "/smb.conf"}));
    }
  }

  // nbtscan's listing of the nmbd hosts, run from host 5.
  std::map<std::string, std::set<std::string>> ScanNmbdHosts() {
    auto names = NamesFromNbtscan(
        RunIn(Lan().Host(5), {"nbtscan", "-v", "-s", ":", "-t", "500", "10.213.0.0/24"}));
    std::erase_if(names, [](const auto& entry) {
      for (int host = 1; host <= kNmbdHosts; ++host)
        if (entry.first == HostAddress(host)) return false;
      return true;
    });
    return names;
  }

  // Until every nmbd host has registered its names and answers for them, as nbtscan sees it.
  std::map<std::string, std::set<std::string>> WaitUntilRegistered() {
    std::map<std::string, std::set<std::string>> names;
    for (auto start = std::chrono::steady_clock::now(); MillisecondsSince(start) < 40000;) {
      names = ScanNmbdHosts();
      bool all = names.size() == kNmbdHosts;
      for (const auto& [address, held] : names)
        all = all && std::any_of(held.begin(), held.end(), [](const std::string& name) {
                return name.find("<00> unique") != std::string::npos;
              });
      if (all) break;
    }
    return names;
  }

  // For a failed start: each nmbd host nbtscan did not list, with the end of its log.
  std::string MissingNmbdHosts(const std::map<std::string, std::set<std::string>>& listed) {
    std::string said;
    for (int host = 1; host <= kNmbdHosts; ++host) {
      if (listed.count(HostAddress(host))) continue;
      std::ifstream log(dir_ + "/nmb" + std::to_string(host) + "/log");
      std::vector<std::string> lines;
      for (std::string line; std::getline(log, line);) lines.push_back(line);
      said += "NMB" + std::to_string(host) + " not listed; the end of its log:\n";
      for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
        said += "  " + lines[i] + "\n";
    }
    return said;
  }

  std::string dir_;
  std::vector<std::unique_ptr<Subprocess>> nmbd_;
};

TEST_F(CensusQueryOnStart, NamesRunningHostsWithin10sAsNbtscanDoes) {
  const auto nmbd_started = std::chrono::steady_clock::now();
  StartNmbdHosts();
  const auto registered = WaitUntilRegistered();
  ASSERT_EQ(registered.size(), static_cast<std::size_t>(kNmbdHosts))
      << MissingNmbdHosts(registered);
  // Hosts that have run a while, as a station restarted on a working LAN meets them: their
  // start-up announcements are over.
  std::this_thread::sleep_until(nmbd_started + std::chrono::seconds(kNmbdAgeS));
  NameServiceCapture capture(Lan().Switch());
  ASSERT_TRUE(capture.Started()) << "tshark did not start";

  const auto started = std::chrono::steady_clock::now();
  Start(kStationHost, {"env", kHostMetricsSetting});
  std::map<std::string, std::set<std::string>> named;
  std::string text;
  long named_ms = -1;
  while (named_ms < 0 && MillisecondsSince(started) < kNamedWithinMs) {
    text = ScrapeMetrics(kHostMetricsUrl, {"ip", "netns", "exec", Lan().Host(kStationHost)});
    named = NamesFromStatus(text);
    if (named == registered)
      named_ms = MillisecondsSince(started);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(named_ms, 0) << "after " << kNamedWithinMs << " ms:\n" << text;
  std::printf("%d nmbd hosts named from their status %ld ms after the station started\n",
              kNmbdHosts, named_ms);
  EXPECT_EQ(SampleValue(text, "pellorin_census_hosts", "lana", "00"), kNmbdHosts) << text;
  EXPECT_EQ(PromtoolProblems(text), "");
  // Each by its own name, as nbtscan lists it.
  for (int host = 1; host <= kNmbdHosts; ++host)
    EXPECT_NE(text.find("pellorin_census_host_released{lana=\"00\",address=\"" + HostAddress(host) +
                        "\",host=\"NMB" + std::to_string(host) + "\"}"),
              std::string::npos)
        << text;

  // nbtscan, run again now from another host, lists the same hosts with the same names.
  EXPECT_EQ(ScanNmbdHosts(), named);

  // On the wire from the station: its group name's registration, then one broadcast query
  // for "*" and one node status request per host (a second only after one went unanswered);
  // nothing else but its answers to nbtscan.
  const std::vector<std::string> sent = capture.SentFrom(kStationAddress);
  int broadcasts = 0, registrations = 0, other = 0;
  std::map<std::string, int> status_requests;
  for (const std::string& line : sent) {
    if (line.find("|10.213.0.255|Name query NB *<00>") != std::string::npos) {
      ++broadcasts;
    } else if (line.find("|Name query NBSTAT *<00>") != std::string::npos) {
      ++status_requests[line.substr(line.find('|') + 1, line.rfind('|') - line.find('|') - 1)];
    } else if (line.find("|Registration NB BrumwickPELLORI<4e>") != std::string::npos) {
      ++registrations;
    } else if (line.find("|Name query response") == std::string::npos) {
      ++other;
    }
  }
  EXPECT_EQ(broadcasts, 1) << Lines(sent);
  EXPECT_EQ(registrations, 3) << Lines(sent);
  EXPECT_EQ(other, 0) << Lines(sent);
  EXPECT_EQ(status_requests.size(), static_cast<std::size_t>(kNmbdHosts)) << Lines(sent);
  for (const auto& [address, count] : status_requests) {
    EXPECT_GE(count, 1) << address;
    EXPECT_LE(count, 2) << address;
    std::printf(
        "sent to %s for the census: %d node status request(s), and its share of the one "
        "broadcast query\n",
        address.c_str(), count);
  }
}

// Off, the station asks nothing: from it on the name service port only its own group name's
// registration, while it runs well past the moment it would have asked.
TEST_F(CensusQueryOnStart, OffSendsNothingForTheCensus) {
  NameServiceCapture capture(Lan().Switch());
  ASSERT_TRUE(capture.Started()) << "tshark did not start";
  MonitorProcess& station = Start(kStationHost, {"env", "PELLORIN_CENSUS_QUERY=off"});
  ASSERT_TRUE(station.WaitForRows([](const auto& rows) { return rows.size() == 1; }, 5000));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::vector<std::string> sent = capture.SentFrom(kStationAddress);
  EXPECT_EQ(sent.size(), 3u) << Lines(sent);
  for (const std::string& line : sent)
    EXPECT_NE(line.find("|Registration NB BrumwickPELLORI<4e>"), std::string::npos) << line;
}

}  // namespace
