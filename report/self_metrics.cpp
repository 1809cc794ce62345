#include "report/self_metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/netbios/lana_text.h"
#include "platform/netbios/netbios.h"
#include "report/census_text.h"
#include "report/metric_sample.h"
#include "report/program_counters.h"

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double OpenFds() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return 0;
  int count = 0;
  while (const dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.') ++count;
  closedir(fds);
  return count - 1;  // not the one that reads the folder
}

// The process's start: its start in clock ticks after boot (/proc/self/stat, field 22) and the
// boot time (/proc/stat, btime).
double StartTime() {
  std::ifstream stat_file("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
  const auto after_name = stat.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(after_name + 2));  // from field 3, the state
  std::string field;
  for (int i = 3; i < 22 && fields >> field;) ++i;
  double start_ticks = 0;
  fields >> start_ticks;
  std::ifstream proc_stat("/proc/stat");
  double boot = 0;
  for (std::string key; proc_stat >> key;)
    if (key == "btime") {
      proc_stat >> boot;
      break;
    }
  return boot + start_ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

CSelfMetrics::CSelfMetrics() : m_startTime(StartTime()) {}

std::vector<MetricFamily> CSelfMetrics::Collect() const {
  MetricFamily taken{"pellorin_datagrams_taken_total",
                     "Datagrams the NetBIOS service placed in one of the program's receives",
                     MetricType::Counter,
                     {}};
  MetricFamily dropped{"pellorin_datagrams_dropped_total",
                       "Datagrams dropped on arrival, by reason",
                       MetricType::Counter,
                       {}};
  MetricFamily outstanding{"pellorin_receives_outstanding",
                           "Receives the program keeps outstanding with the service",
                           MetricType::Gauge,
                           {}};
  MetricFamily registrations{"pellorin_name_registrations_total",
                             "Names the station registered on the LAN",
                             MetricType::Counter,
                             {}};
  MetricFamily conflicts{"pellorin_name_conflicts_total",
                         "Name registrations another node refused",
                         MetricType::Counter,
                         {}};
  const std::vector<NETBIOS_LANA_COUNTERS> counters = ReadNetbiosCounters();
  // 0 when the service found no adapter: the station runs but hears no one.
  MetricFamily lanas{"pellorin_lanas", "LANAs the NetBIOS service runs", MetricType::Gauge, {}};
  lanas.metric.push_back(GaugeSample({}, static_cast<double>(counters.size())));
  // Ties each LANA to its interface and address; the address is empty while the link is down.
  MetricFamily lana_info{"pellorin_lana_info",
                         "The interface and IPv4 address each LANA runs on",
                         MetricType::Gauge,
                         {}};
  for (const NETBIOS_LANA_COUNTERS& c : counters) {
    const ClientMetric::Label lana{"lana", LanaText(c.lana_num)};
    lana_info.metric.push_back(
        GaugeSample({lana,
                     {"interface", c.interface_name},
                     {"address", c.address ? CensusAddressText(c.address) : ""}},
                    1));
    taken.metric.push_back(CounterSample({lana}, static_cast<double>(c.datagrams_taken)));
    const std::pair<const char*, std::uint64_t> reasons[] = {
        {"malformed", c.dropped_malformed},
        {"wrong_port", c.dropped_wrong_port},
        {"too_short", ProgramDrops(c.lana_num, PROGRAM_DROP::TOO_SHORT)},
        {"forged_own_node", ProgramDrops(c.lana_num, PROGRAM_DROP::FORGED_OWN_NODE)},
        {"no_receive_free", c.dropped_no_receive},
        {"sender_share_used", c.dropped_share_used},
    };
    for (const auto& [reason, count] : reasons)
      dropped.metric.push_back(
          CounterSample({lana, {"reason", reason}}, static_cast<double>(count)));
    outstanding.metric.push_back(GaugeSample({lana}, c.receives_outstanding));
    registrations.metric.push_back(
        CounterSample({lana}, static_cast<double>(c.name_registrations)));
    conflicts.metric.push_back(CounterSample({lana}, static_cast<double>(c.name_conflicts)));
  }

  MetricFamily tick{"pellorin_poll_tick_seconds",
                    "How long each poll tick took to take up the datagrams received",
                    MetricType::Histogram,
                    {}};
  const POLL_TICK_TIMES times = ReadPollTickTimes();
  ClientMetric histogram;
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < POLL_TICK_BUCKETS.size(); ++i) {
    cumulative += times.counts[i];
    histogram.histogram.bucket.push_back({cumulative, POLL_TICK_BUCKETS[i]});
  }
  cumulative += times.counts.back();
  histogram.histogram.bucket.push_back({cumulative, std::numeric_limits<double>::infinity()});
  histogram.histogram.sample_count = cumulative;
  histogram.histogram.sample_sum = times.sum_seconds;
  tick.metric.push_back(std::move(histogram));

  MetricFamily build{"pellorin_build_info", "The program's version", MetricType::Gauge, {}};
  build.metric.push_back(GaugeSample({{"version", PELLORIN_VERSION}}, 1));
  MetricFamily cpu{"process_cpu_seconds_total",
                   "Total user and system CPU time spent in seconds",
                   MetricType::Counter,
                   {}};
  cpu.metric.push_back(CounterSample({}, CpuSeconds()));
  MetricFamily resident{
      "process_resident_memory_bytes", "Resident memory size in bytes", MetricType::Gauge, {}};
  resident.metric.push_back(GaugeSample({}, ResidentBytes()));
  MetricFamily fds{"process_open_fds", "Number of open file descriptors", MetricType::Gauge, {}};
  fds.metric.push_back(GaugeSample({}, OpenFds()));
  MetricFamily start{"process_start_time_seconds",
                     "Start time of the process since unix epoch in seconds",
                     MetricType::Gauge,
                     {}};
  start.metric.push_back(GaugeSample({}, m_startTime));
  return {std::move(lanas),     std::move(lana_info),   std::move(taken),
          std::move(dropped),   std::move(outstanding), std::move(registrations),
          std::move(conflicts), std::move(tick),        std::move(build),
          std::move(cpu),       std::move(resident),    std::move(fds),
          std::move(start)};
}
