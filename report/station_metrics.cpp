#include "report/station_metrics.h"

#include <map>

#include "platform/ui/clock.h"
#include "report/metric_sample.h"

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

}  // namespace

std::vector<MetricFamily> CStationMetrics::Collect() const {
  MetricFamily up{"pellorin_station_up",
                  "1 while the station's row reads Active or Local or the list heard it in the "
                  "last 10 s, else 0",
                  MetricType::Gauge,
                  {}};
  MetricFamily heard{"pellorin_station_last_heard_seconds",
                     "Seconds since the list last heard the station; 0 while its row reads Active "
                     "or Local",
                     MetricType::Gauge,
                     {}};
  MetricFamily running{"pellorin_station_running_seconds",
                       "How long the station's adapter statistics have run: its row's Minutes "
                       "Running in seconds",
                       MetricType::Gauge,
                       {}};
  MetricFamily errors{"pellorin_station_error_rate_percent",
                      "The station's adapter error rate in percent, as its row shows",
                      MetricType::Gauge,
                      {}};
  MetricFamily rows{"pellorin_rows", "Rows of the station list by status", MetricType::Gauge, {}};

  // A copy taken under the watch's lock, so that the list's thread waits for no more than that.
  // A reading may come after `now`: its stations were heard "now".
  const std::uint64_t now = ui::NowMs();
  std::vector<STATION_STATE> stations;
  std::vector<std::string> statuses;
  ReadStations([&](const std::vector<STATION_STATE>& read, const std::vector<std::string>& texts) {
    stations = read;
    statuses = texts;
  });

  std::map<std::string, int> by_status;
  for (const std::string& status : statuses) by_status[status] = 0;
  by_status["none"] = 0;
  for (const STATION_STATE& s : stations) {
    const std::vector<ClientMetric::Label> labels = {{"lana", s.lana},
                                                     {"name", StationName(s)},
                                                     {"node", s.node},
                                                     {"address", StationAddress(s)}};
    up.metric.push_back(GaugeSample(labels, IsStationUp(s, now) ? 1 : 0));
    const std::uint64_t since = now > s.heard_ms ? now - s.heard_ms : 0;
    heard.metric.push_back(GaugeSample(labels, s.live ? 0 : since / 1000.0));
    running.metric.push_back(GaugeSample(labels, 60 * s.minutes));
    errors.metric.push_back(GaugeSample(labels, s.error_rate));
    ++by_status[s.status.empty() ? "none" : s.status];
  }
  for (const auto& [status, count] : by_status)
    rows.metric.push_back(GaugeSample({{"status", status}}, count));
  return {std::move(up), std::move(heard), std::move(running), std::move(errors), std::move(rows)};
}
