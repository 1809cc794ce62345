// The census judged and kept, with the real program on a LAN of namespaces and hosts made by
// hand (registrations sent byte for byte from their own namespaces): known and unknown hosts and
// a known name from the wrong address in the log and the metrics, a learning period, a restart
// that neither hears its hosts first again nor forgets when they were heard, a state file that
// cannot be used, and a disk too full to keep the state.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"
#include "tests/support/rfc1002_datagram.h"

namespace {

// A station on host 1; hosts 2 and up are other NetBIOS hosts, made by hand.
class CensusKeeping : public MonitorLan {
 protected:
  void SetUp() override { BuildLan(4, false); }

  std::string StateDirectory() const { return SnapshotPath(1) + ".state/pellorin"; }

  // Host `host` registers `name` (15 bytes at most) as a unique workstation name.
  void Register(int host, const std::string& name) {
    std::string padded = name;
    padded.resize(15, ' ');
    RunIn(Lan().Host(host),
          {UDP_PEER, "send", "10.213.0.255", "137",
           NameRequestHex(false, padded + '\x00', false, 0x0AD50000u + host), "137"});
  }

  // Reads the station's log until a line starting with `start` comes, within timeout_ms.
  bool ReadUntil(const std::string& start, int timeout_ms = 5000) {
    for (auto begin = std::chrono::steady_clock::now(); MillisecondsSince(begin) < timeout_ms;) {
      if (Logged(start)) return true;
      if (auto line = Station(1).Process().ReadLine(Subprocess::Stream::kErr, 100))
        log_.push_back(*line);
    }
    return Logged(start);
  }
  // Reads the station's log for `ms`.
  void ReadFor(int ms) {
    for (auto begin = std::chrono::steady_clock::now(); MillisecondsSince(begin) < ms;)
      if (auto line = Station(1).Process().ReadLine(Subprocess::Stream::kErr, 100))
        log_.push_back(*line);
  }
  bool Logged(const std::string& start) const {
    return std::any_of(log_.begin(), log_.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
  }
  std::string Log() const {
    std::string text;
    for (const auto& line : log_) text += line + "\n";
    return text;
  }
  void StartStation(const std::vector<std::string>& env) {
    log_.clear();
    std::vector<std::string> wrapper = {"env", kHostMetricsSetting};
    wrapper.insert(wrapper.end(), env.begin(), env.end());
    Start(1, wrapper);
    ASSERT_EQ(MetricsUrl(Station(1).Process(), 5000, &log_), kHostMetricsUrl) << Log();
  }
  std::string Scrape() {
    return ScrapeMetrics(kHostMetricsUrl, {"ip", "netns", "exec", Lan().Host(1)});
  }
  // The value of the one sample of `family` carrying every one of `labels`, or none.
  static std::optional<double> Sample(const std::string& text, const std::string& family,
                                      const std::vector<std::string>& labels) {
    std::istringstream lines(text);
    std::optional<double> value;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(family + "{", 0) != 0) continue;
      if (std::all_of(labels.begin(), labels.end(),
                      [&](const std::string& l) { return line.find(l) != std::string::npos; })) {
        if (value) return std::nullopt;  // more than one
        value = std::stod(line.substr(line.rfind(' ') + 1));
      }
    }
    return value;
  }

  std::vector<std::string> log_;
};

TEST_F(CensusKeeping, KnownAndUnknownHostsAndAKnownNameFromTheWrongAddress) {
  const std::string file = SnapshotPath(1) + ".known-hosts";
  std::ofstream(file) << "# the LAN's hosts\n"
                         "WinHost\n"
                         "PRINTER 10.213.0.3   # by the door\n"
                         "PRINTER 10.213.0.300\n";
  StartStation({"PELLORIN_KNOWN_HOSTS=" + file});
  // The line it cannot read is said with its number, and the station runs on.
  EXPECT_TRUE(ReadUntil("pellorin: known hosts " + file +
                        " line 4: \"10.213.0.300\" is not an "
                        "IPv4 address; skipped"))
      << Log();
  Register(2, "WINHOST");
  Register(3, "STRANGER");
  Register(4, "PRINTER");  // the file gives PRINTER the address of host 3
  EXPECT_TRUE(
      ReadUntil("unknown host heard: LANA 00, STRANGER, address 10.213.0.3, names "
                "STRANGER<00> unique"))
      << Log();
  EXPECT_TRUE(ReadUntil("host name from wrong address: LANA 00, PRINTER<00>, address 10.213.0.4"))
      << Log();
  EXPECT_TRUE(ReadUntil("unknown host heard: LANA 00, PRINTER, address 10.213.0.4")) << Log();
  EXPECT_TRUE(ReadUntil("host first heard: LANA 00, WINHOST, address 10.213.0.2")) << Log();
  ReadFor(1200);  // a reading of the census after the last line
  EXPECT_FALSE(Logged("unknown host heard: LANA 00, WINHOST")) << Log();
  const auto unknown_lines = std::count_if(log_.begin(), log_.end(), [](const std::string& l) {
    return l.rfind("unknown host heard", 0) == 0;
  });
  EXPECT_EQ(unknown_lines, 2) << "once per host\n" << Log();

  const std::string text = Scrape();
  const std::string known = "pellorin_census_host_known";
  EXPECT_EQ(Sample(text, known, {"lana=\"00\"", "address=\"10.213.0.2\"", "host=\"WINHOST\""}), 1)
      << text;
  EXPECT_EQ(Sample(text, known, {"address=\"10.213.0.3\"", "host=\"STRANGER\""}), 0) << text;
  EXPECT_EQ(Sample(text, known, {"address=\"10.213.0.4\"", "host=\"PRINTER\""}), 0) << text;
  EXPECT_EQ(Sample(text, "pellorin_census_name_wrong_address",
                   {"lana=\"00\"", "address=\"10.213.0.4\"", "name=\"PRINTER<00>\""}),
            1)
      << text;
  EXPECT_FALSE(Sample(text, "pellorin_census_name_wrong_address", {"address=\"10.213.0.2\""}));
  EXPECT_EQ(PromtoolProblems(text), "");
}

// Learnt for 6 s: the host heard meanwhile is known, the one heard after is not. Restarted, the
// station says neither is first heard, shows when each was really last heard, and still knows
// what it learnt; `--learnt-hosts` lists it as a known-hosts file.
TEST_F(CensusKeeping, LearntHostsAndTheCensusOutliveARestart) {
  // What a run before left is unusable: said in one line, and the station starts afresh.
  std::filesystem::create_directories(StateDirectory());
  std::ofstream(StateDirectory() + "/census") << "pellorin-census-state 9\nend 1\n";
  StartStation({"PELLORIN_LEARN=6s"});
  EXPECT_TRUE(ReadUntil("pellorin: census state " + StateDirectory() +
                        "/census: written by a later version"))
      << Log();
  EXPECT_TRUE(ReadUntil("pellorin: learning the LAN's hosts until ")) << Log();
  const auto started = std::chrono::steady_clock::now();
  Register(2, "WINHOST");
  ASSERT_TRUE(ReadUntil("host first heard: LANA 00, WINHOST, address 10.213.0.2")) << Log();
  const auto winhost_heard = std::chrono::steady_clock::now();
  ASSERT_TRUE(ReadUntil("pellorin: learning period over, 1 hosts learnt", 9000)) << Log();
  EXPECT_GE(MillisecondsSince(started), 5000);
  Register(3, "LATECOMER");
  EXPECT_TRUE(ReadUntil("unknown host heard: LANA 00, LATECOMER, address 10.213.0.3")) << Log();
  EXPECT_FALSE(Logged("unknown host heard: LANA 00, WINHOST")) << Log();

  Station(1).Signal(SIGTERM);
  ASSERT_EQ(Station(1).WaitForExit(5000), 0);
  struct stat state_file {};
  ASSERT_EQ(stat((StateDirectory() + "/census").c_str(), &state_file), 0);
  EXPECT_EQ(state_file.st_mode & 0777, 0600u) << "the census is for the station's user only";
  std::this_thread::sleep_for(std::chrono::seconds(2));

  StartStation({"PELLORIN_LEARN=6s"});
  ReadFor(2500);  // two readings of the census
  EXPECT_FALSE(Logged("host first heard")) << Log();
  EXPECT_FALSE(Logged("unknown host heard")) << Log();
  EXPECT_FALSE(Logged("pellorin: learning")) << Log();
  const std::string text = Scrape();
  const auto age = Sample(text, "pellorin_census_host_last_heard_seconds",
                          {"address=\"10.213.0.2\"", "host=\"WINHOST\""});
  ASSERT_TRUE(age) << text;
  // Heard at most a reading (a second) before its line: its real time, not the restart's.
  EXPECT_GE(*age * 1000 + 500, MillisecondsSince(winhost_heard)) << text;
  EXPECT_LE(*age * 1000, MillisecondsSince(winhost_heard) + 2000) << text;
  EXPECT_EQ(Sample(text, "pellorin_census_host_known", {"host=\"WINHOST\""}), 1) << text;
  EXPECT_EQ(Sample(text, "pellorin_census_host_known", {"host=\"LATECOMER\""}), 0) << text;
  EXPECT_EQ(Sample(text, "pellorin_census_hosts", {"lana=\"00\""}), 2) << text;

  Subprocess listing({"ip", "netns", "exec", Lan().Host(1), PELLORIN_PROGRAM,
                      "--learnt-hosts=" + StateDirectory()});
  const std::string listed = listing.Rest(Subprocess::Stream::kOut);
  EXPECT_EQ(listing.CloseAndWait(5000), 0);
  EXPECT_NE(listed.find("\nWINHOST         # 10.213.0.2\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("LATECOMER"), std::string::npos) << listed;
}

// A state directory on a full disk: the station says so in one line when it writes, and runs.
TEST_F(CensusKeeping, AFullDiskIsOneLineAndTheStationGoesOn) {
  std::filesystem::create_directories(StateDirectory());
  Start(1, {"unshare", "-m", "sh", "-c",
            "mount -t tmpfs -o size=4k tmpfs \"$0\" && head -c 4096 /dev/zero >\"$0/fill\"; "
            "exec \"$@\"",
            StateDirectory()});
  ASSERT_TRUE(Station(1).WaitForRows([](const auto& rows) { return !rows.empty(); }, 10000));
  Register(2, "WINHOST");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Station(1).Signal(SIGTERM);
  EXPECT_EQ(Station(1).WaitForExit(5000), 0);
  const std::string rest = Station(1).Process().Rest(Subprocess::Stream::kErr);
  EXPECT_NE(rest.find("pellorin: cannot write the census state " + StateDirectory() +
                      "/census: No space left on device"),
            std::string::npos)
      << rest;
  EXPECT_EQ(rest.find("terminate"), std::string::npos) << rest;
}

}  // namespace
