// The monitor at scale on a LAN of network namespaces, headless, with the real service. Root.
//   monitor_lan_scale stations N [SECONDS]
//       N stations started in the same instant: how long until every station lists every
//       station, the share of (observer, station) samples reading "Active" over SECONDS
//       (default 24, read every quarter second), and each copy's CPU over that time.
//   monitor_lan_scale flood RATE [SECONDS]
//       Four stations beside a host sending RATE valid status datagrams a second to the group
//       name (half from node addresses never seen before): the share of samples in which the
//       four read each other "Active", and each monitor's CPU while the flood lasts.
//   monitor_lan_scale census RATE HOSTS [SECONDS]
//       Four stations beside a host sending RATE NetBIOS packets a second from HOSTS addresses
//       (registrations, announcements, names never sent before; tests/support/census_flood.cpp)
//       that the census takes in: the same figures, and the census lines each station logged.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/activity_sampling.h"
#include "tests/support/monitor_process.h"
#include "tests/support/netns_lan.h"
#include "tests/support/process_cpu.h"
#include "tests/support/status_flood.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::milliseconds(250);

struct Lan {
  std::unique_ptr<NetnsLan> lan;
  std::string directory;
  std::vector<std::string> nodes;  // host i's node address at i - 1
  std::vector<std::unique_ptr<MonitorProcess>> stations;

  ~Lan() {
    stations.clear();
    lan.reset();
    if (!directory.empty()) std::filesystem::remove_all(directory);
  }

  // Builds `hosts` hosts and starts a station on the first `stations` of them in one instant.
  bool Start(int hosts, int station_count) {
    lan = std::make_unique<NetnsLan>(hosts, false);
    if (!lan->Ready()) return false;
    char pattern[] = "/tmp/pellorin-scale-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    directory = pattern;
    for (int host = 1; host <= hosts; ++host)
      nodes.push_back(NodeAddressText(lan->Host(host), "eth0"));
    nodes.resize(static_cast<std::size_t>(station_count));
    const std::string go = directory + "/go";
    for (int host = 1; host <= station_count; ++host)
      stations.push_back(std::make_unique<MonitorProcess>(
          lan->Host(host), "host" + std::to_string(host),
          directory + "/host" + std::to_string(host) + ".snapshot", StartGate(go)));
    OpenStartGate(go);
    return true;
  }

  std::vector<Observer> Observers() const {
    std::vector<Observer> observers;
    for (std::size_t i = 0; i < stations.size(); ++i)
      observers.push_back({stations[i].get(), nodes[i]});
    return observers;
  }

  bool ListsEveryStation(std::size_t i) const {
    const std::vector<StationRow> rows = stations[i]->Rows();
    for (std::size_t other = 0; other < stations.size(); ++other) {
      const std::string want = other == i ? "Local" : "Active";
      bool found = false;
      for (const StationRow& row : rows) found |= row.node == nodes[other] && row.status == want;
      if (!found) return false;
    }
    return true;
  }

  // Seconds from now until every station lists every other, or -1 after `limit` seconds.
  double WaitForCompleteLists(Clock::time_point since, double limit) const {
    std::vector<bool> complete(stations.size(), false);
    while (std::chrono::duration<double>(Clock::now() - since).count() < limit) {
      bool all = true;
      for (std::size_t i = 0; i < stations.size(); ++i)
        all &= complete[i] = complete[i] || ListsEveryStation(i);
      if (all) return std::chrono::duration<double>(Clock::now() - since).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  std::vector<double> Cpu() const {
    std::vector<double> cpu;
    for (const auto& station : stations) cpu.push_back(RunSeconds(station->Pid()));
    return cpu;
  }
};

void PrintCpu(const std::vector<double>& before, const std::vector<double>& after, double wall) {
  double sum = 0, most = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const double percent = 100 * (after[i] - before[i]) / wall;
    sum += percent;
    most = std::max(most, percent);
  }
  std::printf("CPU per copy: mean %.2f %%, most %.2f %% of one core\n", sum / double(before.size()),
              most);
}

// Samples what the stations show for `seconds` and prints each copy's CPU over that time.
ActivityFigures SampleAndMeasureCpu(const Lan& lan, double seconds) {
  const std::vector<double> before = lan.Cpu();
  const Clock::time_point from = Clock::now();
  const ActivityFigures figures =
      SampleActivity(lan.Observers(), lan.nodes,
                     std::chrono::milliseconds(static_cast<long>(seconds * 1000)), kPeriod);
  PrintCpu(before, lan.Cpu(), std::chrono::duration<double>(Clock::now() - from).count());
  return figures;
}

int Stations(int count, double seconds) {
  Lan lan;
  const Clock::time_point start = Clock::now();
  if (!lan.Start(count, count)) return 2;
  const double complete = lan.WaitForCompleteLists(start, 30);
  std::printf("%d stations started together: every list complete %.2f s after the start\n", count,
              complete);
  const ActivityFigures figures = SampleAndMeasureCpu(lan, seconds);
  std::printf("%s\n", Describe(figures).c_str());
  return complete < 0 ? 1 : 0;
}

int Flood(long rate, double seconds) {
  constexpr int kStations = 4;
  Lan lan;
  if (!lan.Start(kStations + 1, kStations)) return 2;
  if (lan.WaitForCompleteLists(Clock::now(), 10) < 0) return 1;
  Subprocess flood(StatusFloodCommand(lan.lan->Host(kStations + 1), 0x0AD50000 + kStations + 1,
                                      rate, seconds + 3));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const ActivityFigures figures = SampleAndMeasureCpu(lan, seconds);
  std::printf("%d stations beside a flood of %ld datagrams/s: %s\n", kStations, rate,
              Describe(figures).c_str());
  const std::string sent = flood.ReadLine(Subprocess::Stream::kOut, 15000).value_or("?");
  std::printf("flood: %s datagrams sent in %.0f s\n", sent.c_str(), seconds + 3);
  for (const auto& station : lan.stations)
    if (station->Process().CloseAndWait(0) != -1) std::printf("a monitor ended during the flood\n");
  return 0;
}

// Counts the census lines of a station's log until stopped, so that its standard error never
// fills up.
struct LogCounter {
  std::atomic<bool> stop{false};
  std::atomic<long> hosts{0}, lines{0};
  std::thread thread;

  explicit LogCounter(MonitorProcess& station)
      : thread([this, &station] {
          while (!stop)
            while (auto line = station.Process().ReadLine(Subprocess::Stream::kErr, 100)) {
              lines += line->rfind("host ", 0) == 0;
              hosts += line->rfind("host first heard: ", 0) == 0;
            }
        }) {}
  ~LogCounter() {
    stop = true;
    thread.join();
  }
};

int Census(long rate, int hosts, double seconds) {
  constexpr int kStations = 4;
  Lan lan;
  if (!lan.Start(kStations + 1, kStations)) return 2;
  // The stations take the flood's made-up sources as a LAN's own.
  for (int host = 1; host <= kStations; ++host) {
    const std::string ns = lan.lan->Host(host);
    RunIn(ns, {"sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.eth0.rp_filter=0"});
    RunIn(ns, {"ip", "route", "add", "10.214.0.0/16", "dev", "eth0"});
  }
  std::vector<std::unique_ptr<LogCounter>> logs;
  for (const auto& station : lan.stations) logs.push_back(std::make_unique<LogCounter>(*station));
  if (lan.WaitForCompleteLists(Clock::now(), 10) < 0) return 1;
  Subprocess flood({"ip", "netns", "exec", lan.lan->Host(kStations + 1), CENSUS_FLOOD,
                    "10.213.0.255", std::to_string(rate), std::to_string(seconds + 3),
                    std::to_string(hosts)});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const ActivityFigures figures = SampleAndMeasureCpu(lan, seconds);
  std::printf("%d stations beside %ld census packets/s from %d addresses: %s\n", kStations, rate,
              hosts, Describe(figures).c_str());
  const std::string sent = flood.ReadLine(Subprocess::Stream::kOut, 15000).value_or("?");
  std::printf("flood: %s packets sent in %.0f s\n", sent.c_str(), seconds + 3);
  for (std::size_t i = 0; i < logs.size(); ++i)
    std::printf("station %zu: %ld hosts first heard, %ld census lines in its log\n", i + 1,
                logs[i]->hosts.load(), logs[i]->lines.load());
  logs.clear();
  for (const auto& station : lan.stations)
    if (station->Process().CloseAndWait(0) != -1) std::printf("a monitor ended during the flood\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string why = WhyNoNamespaces();
  if (!why.empty()) {
    std::fprintf(stderr, "monitor_lan_scale: %s\n", why.c_str());
    return 2;
  }
  const std::string mode = argc > 2 ? argv[1] : "";
  const double seconds = argc > 3 ? std::atof(argv[3]) : 24;
  if (mode == "stations") return Stations(std::atoi(argv[2]), seconds);
  if (mode == "flood") return Flood(std::atol(argv[2]), seconds);
  if (mode == "census" && argc > 3)
    return Census(std::atol(argv[2]), std::atoi(argv[3]), argc > 4 ? std::atof(argv[4]) : 24);
  std::fprintf(stderr,
               "usage: monitor_lan_scale stations N [SECONDS] | flood RATE [SECONDS] | census RATE "
               "HOSTS [SECONDS]\n");
  return 2;
}
