// Scrape latency of the metrics at 1,000 stations, idle and under attack, for one or more builds
// of the program (an older server beside the current one). Each program runs headless on the
// demonstration LAN (NB_SERVICE=sim:1000, nothing sent on the network) serving its metrics on
// 127.0.0.1; once every station is listed, SCRAPES scrapes from 127.0.0.5 are timed idle, then as
// many while http_attack holds 200 half-sent requests from 127.0.0.2, drips 20 from 127.0.0.3 and
// floods with 8 connections from 127.0.0.4 (other addresses stand for other hosts: the endpoint
// limits connections per address). A scrape asks for gzip as Prometheus does and starts every
// 300 ms, so that each idle one is made afresh; one not answered within 10 s has failed, and no
// scrape starts that could outlast the attack. Also measured: the program's CPU per idle scrape
// (less what it takes idle), and its CPU, threads and resident memory under attack.
//
//   metrics_under_attack [--scrapes N] PROGRAM...      default: 100 scrapes
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/report/sim_metrics_station.h"
#include "tests/support/process_cpu.h"
#include "tests/support/process_status.h"
#include "tests/support/subprocess.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kStations = 1000;
constexpr milliseconds kScrapePeriod{300};
constexpr milliseconds kScrapeTimeout{10000};
constexpr milliseconds kAttackRampUp{2000};  // the attackers' connections opened
constexpr double kIdleSeconds = 5;           // the program's own CPU, without scrapes
constexpr char kScraper[] = "127.0.0.5";

// One GET of /metrics from kScraper, read to the connection's end; its time in milliseconds, or
// nothing when it was not a 200 answer within kScrapeTimeout.
std::optional<double> TimedScrape(int port) {
  const auto start = Clock::now();
  const auto deadline = start + kScrapeTimeout;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, kScraper, &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request =
      "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\nConnection: "
      "close\r\n\r\n";
  // connect and write give up at the deadline too (a server's backlog full).
  const timeval timeout = {kScrapeTimeout.count() / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::string head;
  bool ended = false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[65536];
    for (;;) {
      const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
      pollfd readable = {fd, POLLIN, 0};
      if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        ended = n == 0;
        break;
      }
      if (head.size() < 16) head.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!ended || head.rfind("HTTP/1.1 200", 0) != 0 || ms > kScrapeTimeout.count())
    return std::nullopt;
  return ms;
}

struct Latencies {
  int asked = 0;
  std::vector<double> answered_ms;
  int Failed() const { return asked - static_cast<int>(answered_ms.size()); }
};

// Scrapes every kScrapePeriod until `scrapes` were asked or one could no longer end by `until`;
// `after_each` runs after every scrape.
template <typename AfterEach>
Latencies ScrapeSeries(int port, int scrapes, Clock::time_point until, AfterEach after_each) {
  Latencies latencies;
  for (auto next = Clock::now(); latencies.asked < scrapes; next += kScrapePeriod) {
    std::this_thread::sleep_until(next);
    if (Clock::now() + kScrapeTimeout > until) break;
    ++latencies.asked;
    if (auto ms = TimedScrape(port)) latencies.answered_ms.push_back(*ms);
    after_each();
  }
  return latencies;
}

void PrintRow(const char* what, const Latencies& latencies) {
  std::vector<double> ms = latencies.answered_ms;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double fraction) {
    return ms[static_cast<std::size_t>(fraction * static_cast<double>(ms.size() - 1))];
  };
  if (ms.empty())
    std::printf("  %-14s %7d %7d %9s %9s %9s\n", what, latencies.asked, latencies.Failed(), "-",
                "-", "-");
  else
    std::printf("  %-14s %7d %7d %9.1f %9.1f %9.1f\n", what, latencies.asked, latencies.Failed(),
                at(0.5), at(0.99), ms.back());
}

double Mib(long kib) { return static_cast<double>(kib) / 1024; }

// Runs one program through both series and prints its table; false when it could not be
// measured at all.
bool Measure(const std::string& program_path, int scrapes) {
  SimMetricsStation station(program_path, kStations);
  if (!station.Ready()) return false;
  const int port = station.Port();

  const pid_t pid = station.Pid();
  double cpu = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
  const double idle_rate = (CpuSeconds(pid) - cpu) / kIdleSeconds;

  cpu = CpuSeconds(pid);
  auto start = Clock::now();
  const Latencies idle = ScrapeSeries(port, scrapes, Clock::time_point::max(), [] {});
  const double cpu_per_scrape =
      (CpuSeconds(pid) - cpu - idle_rate * SecondsSince(start)) / static_cast<double>(idle.asked);

  // The attack lasts long enough for every scrape at its period, each within its timeout.
  const auto attack_length = std::chrono::ceil<std::chrono::seconds>(
      kAttackRampUp + scrapes * kScrapePeriod + kScrapeTimeout);
  const std::string port_text = std::to_string(port),
                    seconds = std::to_string(attack_length.count());
  const auto attack = [&](const char* mode, const char* connections, const char* source) {
    return std::make_unique<Subprocess>(std::vector<std::string>{
        HTTP_ATTACK, mode, "127.0.0.1", port_text, connections, seconds, "source", source});
  };
  const ProcessStatus before = ReadProcessStatus(pid);
  start = Clock::now();
  std::unique_ptr<Subprocess> attacks[] = {attack("half", "200", "127.0.0.2"),
                                           attack("drip", "20", "127.0.0.3"),
                                           attack("flood", "8", "127.0.0.4")};
  cpu = CpuSeconds(pid);
  std::this_thread::sleep_for(kAttackRampUp);
  ProcessStatus most = ReadProcessStatus(pid);
  const Latencies attacked = ScrapeSeries(port, scrapes, start + attack_length, [&] {
    const ProcessStatus now = ReadProcessStatus(pid);
    most.threads = std::max(most.threads, now.threads);
    most.resident_kib = std::max(most.resident_kib, now.resident_kib);
  });
  const double attacked_cpu_rate = (CpuSeconds(pid) - cpu) / SecondsSince(start);
  std::vector<std::string> summaries;
  for (auto& a : attacks)
    summaries.push_back(
        a->ReadLine(Subprocess::Stream::kOut, static_cast<int>(attack_length.count() + 30) * 1000)
            .value_or("(http_attack said nothing)"));

  std::printf("%s\n", program_path.c_str());
  std::printf("  %-14s %7s %7s %9s %9s %9s\n", "scrapes", "asked", "failed", "p50 ms", "p99 ms",
              "max ms");
  PrintRow("idle", idle);
  PrintRow("under attack", attacked);
  std::printf("  idle: %.2f ms of the program's CPU per scrape; %.1f %% of a core on its LAN\n",
              1000 * cpu_per_scrape, 100 * idle_rate);
  std::printf(
      "  under attack: %.1f %% of a core; threads %ld (%ld before); resident %.1f MiB "
      "(%.1f before)\n",
      100 * attacked_cpu_rate, most.threads, before.threads, Mib(most.resident_kib),
      Mib(before.resident_kib));
  for (const std::string& summary : summaries) std::printf("  %s\n", summary.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int scrapes = 100;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--scrapes") == 0) {
    scrapes = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc || scrapes < 1) {
    std::fprintf(stderr, "usage: metrics_under_attack [--scrapes N] PROGRAM...\n");
    return 2;
  }
  bool all = true;
  for (int i = first; i < argc; ++i) all = Measure(argv[i], scrapes) && all;
  return all ? 0 : 1;
}
