#include "bench/report/sim_metrics_station.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/metrics_scrape.h"

namespace {

constexpr double LIST_WITHIN_SECONDS = 30;

}  // namespace

SimMetricsStation::SimMetricsStation(const std::string& program, int stations)
    : program_({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "UI_HEADLESS=1",
                "NB_SERVICE=sim:" + std::to_string(stations), "PELLORIN_METRICS=127.0.0.1:0",
                program}) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> said;
  url_ = MetricsUrl(program_, 10000, &said);
  const auto colon = url_.rfind(':');
  if (url_.empty() || colon == std::string::npos) {
    std::fprintf(stderr, "%s did not serve its metrics\n", program.c_str());
    return;
  }
  port_ = std::atoi(url_.c_str() + colon + 1);
  drain_ = std::thread([this] {
    while (program_.ReadLine(Subprocess::Stream::kErr, 60000)) {
    }
  });
  while (CountOf(listed_ = ScrapeMetrics(url_), "pellorin_station_up{") < stations + 1) {
    if (SecondsSince(started) > LIST_WITHIN_SECONDS) {
      std::fprintf(stderr, "%s listed %d of %d stations in %.0f s\n", program.c_str(),
                   CountOf(listed_, "pellorin_station_up{"), stations + 1, LIST_WITHIN_SECONDS);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  seconds_to_list_ = SecondsSince(started);
  ready_ = true;
}

SimMetricsStation::~SimMetricsStation() {
  program_.Signal(SIGTERM);
  program_.CloseAndWait(10000);
  if (drain_.joinable()) drain_.join();
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
