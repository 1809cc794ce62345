// The cost of one scrape of the metrics at 1,000 stations, the station list's and those about
// the station itself (its service's counts, its poll tick, the process): the program runs headless
// on the demonstration LAN (NB_SERVICE=sim:N, nothing sent on the network) serving its metrics on
// loopback; once every station is listed, it is scraped 300 ms apart (so that each scrape is
// collected afresh), plain and gzip-compressed as a Prometheus server asks, within the LAN's
// first minute (its stations then start to come and go). The program's CPU per scrape is its CPU
// during the scrapes less what it takes idle in the same time.
//
//   metrics_scrape [STATIONS [SCRAPES]]     defaults: 1000 stations, 40 scrapes
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/report/sim_metrics_station.h"
#include "tests/support/process_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

// Longer than the program keeps a scrape it made (250 ms).
constexpr std::chrono::milliseconds SCRAPE_APART{300};

// One GET of /metrics on loopback; the whole response (headers and body), empty on failure.
std::string Get(int port, bool gzip) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = std::string("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                (gzip ? "Accept-Encoding: gzip\r\n" : "") +
                                "Connection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) response.append(buffer, n);
    }
  }
  close(fd);
  return response;
}

}  // namespace

int main(int argc, char** argv) {
  const int stations = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int scrapes = argc > 2 ? std::atoi(argv[2]) : 40;
  const auto started = Clock::now();
  SimMetricsStation station(PELLORIN_PROGRAM, stations);
  if (!station.Ready()) return 1;
  const pid_t pid = station.Pid();
  const int port = station.Port();
  const std::string& text = station.ListedScrape();
  std::printf("%d stations listed %.1f s after the start; a scrape is %zu bytes\n", stations + 1,
              station.SecondsToList(), text.size());
  for (const char* about_itself :
       {"\npellorin_datagrams_dropped_total{", "\npellorin_poll_tick_seconds_bucket{",
        "\nprocess_resident_memory_bytes ", "\npellorin_build_info{"})
    if (CountOf(text, about_itself) == 0) {
      std::fprintf(stderr, "metrics_scrape: no%s in the scrape\n", about_itself);
      return 1;
    }

  // Idle: what the program takes for its LAN alone, over about the time the scrapes will take.
  const double idle_seconds = 3;
  double cpu = RunSeconds(pid);
  auto idle_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
  const double idle_rate = (RunSeconds(pid) - cpu) / SecondsSince(idle_start);

  for (bool gzip : {false, true}) {
    std::size_t bytes = 0;
    double waited = 0;
    cpu = RunSeconds(pid);
    const auto start = Clock::now();
    for (int i = 0; i < scrapes; ++i) {
      // Past the time a scrape is kept: each one is collected afresh, as a Prometheus server's.
      std::this_thread::sleep_for(SCRAPE_APART);
      const auto asked = Clock::now();
      bytes += Get(port, gzip).size();
      waited += SecondsSince(asked);
    }
    const double busy = RunSeconds(pid) - cpu - idle_rate * SecondsSince(start);
    std::printf("%s: %.2f ms a scrape (client's wait), %.2f ms of the program's CPU, %zu bytes\n",
                gzip ? "gzip " : "plain", 1000 * waited / scrapes, 1000 * busy / scrapes,
                bytes / scrapes);
  }
  std::printf("the program idle on its LAN: %.1f %% of a CPU; all within %.0f s of its start\n",
              100 * idle_rate, SecondsSince(started));
  return 0;
}
