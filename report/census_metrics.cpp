#include "report/census_metrics.h"

#include <utility>

#include "platform/netbios/netbios.h"
#include "platform/ui/snapshot.h"
#include "report/census_text.h"
#include "report/metric_sample.h"

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr std::pair<NETBIOS_HEARD_HOW, const char*> HEARD_HOW_LABELS[] = {
    {HEARD_REGISTRATION, "registration"}, {HEARD_REFRESH, "refresh"},
    {HEARD_RELEASE, "release"},           {HEARD_ANSWER, "answer"},
    {HEARD_DATAGRAM, "datagram"},         {HEARD_ANNOUNCEMENT, "announcement"},
};

double SecondsSince(std::uint64_t then_ms, std::uint64_t now_ms) {
  return now_ms > then_ms ? static_cast<double>(now_ms - then_ms) / 1000 : 0;
}

}  // namespace

std::vector<MetricFamily> CCensusMetrics::Collect() const {
  MetricFamily hosts{
      "pellorin_census_hosts", "Other NetBIOS hosts heard on the LANA", MetricType::Gauge, {}};
  MetricFamily turned_away{"pellorin_census_hosts_turned_away_total",
                           "New hosts the full census had no room for",
                           MetricType::Counter,
                           {}};
  MetricFamily host_heard{"pellorin_census_host_last_heard_seconds",
                          "Seconds since the host was last heard",
                          MetricType::Gauge,
                          {}};
  MetricFamily host_released{"pellorin_census_host_released",
                             "1 when the host has released every name it was heard with",
                             MetricType::Gauge,
                             {}};
  MetricFamily server_type{"pellorin_census_host_server_type",
                           "Server type of the host's last browser announcement",
                           MetricType::Gauge,
                           {}};
  MetricFamily name_heard{"pellorin_census_name_last_heard_seconds",
                          "Seconds since the name was last heard",
                          MetricType::Gauge,
                          {}};
  MetricFamily name_released{
      "pellorin_census_name_released", "1 while the name is released", MetricType::Gauge, {}};
  MetricFamily name_how{
      "pellorin_census_name_heard", "1 for each way the name was heard", MetricType::Gauge, {}};

  const std::vector<NETBIOS_LANA_COUNTERS> counters = ReadNetbiosCounters();
  const NETBIOS_CENSUS census = ReadNetbiosCensus();
  const std::uint64_t now_ms = CensusNowMs();
  for (const NETBIOS_LANA_COUNTERS& c : counters) {
    double count = 0;
    for (const NETBIOS_CENSUS_HOST& host : census) count += host.lana_num == c.lana_num;
    hosts.metric.push_back(GaugeSample({{"lana", LanaText(c.lana_num)}}, count));
    turned_away.metric.push_back(CounterSample({{"lana", LanaText(c.lana_num)}},
                                               static_cast<double>(c.census_hosts_turned_away)));
  }
  for (const NETBIOS_CENSUS_HOST& host : census) {
    const ClientMetric::Label lana{"lana", LanaText(host.lana_num)};
    const ClientMetric::Label address{"address", CensusAddressText(host.address)};
    const ClientMetric::Label host_name{"host", CensusHostName(host)};
    host_heard.metric.push_back(
        GaugeSample({lana, address, host_name}, SecondsSince(host.last_heard_ms, now_ms)));
    host_released.metric.push_back(
        GaugeSample({lana, address, host_name}, IsHostReleased(host) ? 1 : 0));
    if (host.announced)
      server_type.metric.push_back(
          GaugeSample({lana, address, host_name, {"comment", ui::EscapeSnapshotText(host.comment)}},
                      host.server_type));
    for (const NETBIOS_CENSUS_NAME& name : host.names) {
      const ClientMetric::Label name_label{"name", CensusNameText(name.name)};
      const ClientMetric::Label kind{"kind", name.group ? "group" : "unique"};
      name_heard.metric.push_back(
          GaugeSample({lana, address, name_label, kind}, SecondsSince(name.last_heard_ms, now_ms)));
      name_released.metric.push_back(
          GaugeSample({lana, address, name_label, kind}, name.released ? 1 : 0));
      for (const auto& [bit, how] : HEARD_HOW_LABELS)
        if (name.heard_how & bit)
          name_how.metric.push_back(GaugeSample({lana, address, name_label, {"how", how}}, 1));
    }
  }
  return {std::move(hosts),         std::move(turned_away), std::move(host_heard),
          std::move(host_released), std::move(server_type), std::move(name_heard),
          std::move(name_released), std::move(name_how)};
}
