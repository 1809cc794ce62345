// The cost of one scrape of the metrics at 1,000 stations, the station list's and those about
// the station itself (its service's counts, its poll tick, the process): the program runs headless
// on the demonstration LAN (NB_SERVICE=sim:N, nothing sent on the network) serving its metrics on
// loopback; once every station is listed, it is scraped back to back, plain and gzip-compressed as
// a Prometheus server asks, within the LAN's first minute (its stations then start to come and
// go). The program's CPU per scrape is its CPU during the scrapes less what it takes idle in the
// same time.
//
//   metrics_scrape [STATIONS [SCRAPES]]     defaults: 1000 stations, 100 scrapes
#include "tests/support/metrics_scrape.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_cpu.h"
#include "tests/support/subprocess.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int stations = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int scrapes = argc > 2 ? std::atoi(argv[2]) : 100;
  const auto started = Clock::now();
  Subprocess program({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "UI_HEADLESS=1",
                      "NB_SERVICE=sim:" + std::to_string(stations), "PELLORIN_METRICS=127.0.0.1:0",
                      PELLORIN_PROGRAM});
  std::vector<std::string> said;
  const std::string url = MetricsUrl(program, 10000, &said);
  const auto colon = url.rfind(':');
  if (url.empty() || colon == std::string::npos) {
    std::fprintf(stderr, "metrics_scrape: the program did not serve its metrics\n");
    return 1;
  }
  const int port = std::atoi(url.c_str() + colon + 1);
  // The log goes on standard error: keep reading it so that the program never blocks on it.
  std::thread drain([&] {
    while (program.ReadLine(Subprocess::Stream::kErr, 60000)) {
    }
  });

  std::string text;
  while (Count(text = Get(port, false), "pellorin_station_up{") < stations + 1) {
    if (SecondsSince(started) > 30) {
      std::fprintf(stderr, "metrics_scrape: %d of %d stations listed after 30 s\n",
                   Count(text, "pellorin_station_up{"), stations + 1);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::printf("%d stations listed %.1f s after the start; a scrape is %zu bytes\n", stations + 1,
              SecondsSince(started), text.size());
  for (const char* about_itself :
       {"\npellorin_datagrams_dropped_total{", "\npellorin_poll_tick_seconds_bucket{",
        "\nprocess_resident_memory_bytes ", "\npellorin_build_info{"})
    if (Count(text, about_itself) == 0) {
      std::fprintf(stderr, "metrics_scrape: no%s in the scrape\n", about_itself);
      return 1;
    }

  // Idle: what the program takes for its LAN alone, over about the time the scrapes will take.
  const double idle_seconds = 3;
  double cpu = RunSeconds(program.Pid());
  auto idle_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
  const double idle_rate = (RunSeconds(program.Pid()) - cpu) / SecondsSince(idle_start);

  for (bool gzip : {false, true}) {
    std::size_t bytes = 0;
    cpu = RunSeconds(program.Pid());
    const auto start = Clock::now();
    for (int i = 0; i < scrapes; ++i) bytes += Get(port, gzip).size();
    const double wall = SecondsSince(start);
    const double busy = RunSeconds(program.Pid()) - cpu - idle_rate * wall;
    std::printf("%s: %.2f ms a scrape (client's wait), %.2f ms of the program's CPU, %zu bytes\n",
                gzip ? "gzip " : "plain", 1000 * wall / scrapes, 1000 * busy / scrapes,
                bytes / scrapes);
  }
  std::printf("the program idle on its LAN: %.1f %% of a CPU; all within %.0f s of its start\n",
              100 * idle_rate, SecondsSince(started));
  program.Signal(SIGTERM);
  program.CloseAndWait(10000);
  drain.join();
  return 0;
}
