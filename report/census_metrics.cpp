#include "report/census_metrics.h"

#include <utility>

#include "platform/escaped_text.h"
#include "platform/netbios/lana_text.h"
#include "platform/netbios/netbios.h"
#include "report/census_book.h"
#include "report/census_text.h"
#include "report/metric_sample.h"
#include "report/server_roles.h"

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr std::pair<NETBIOS_HEARD_HOW, const char*> HEARD_HOW_LABELS[] = {
    {HEARD_REGISTRATION, "registration"},
    {HEARD_REFRESH, "refresh"},
    {HEARD_RELEASE, "release"},
    {HEARD_ANSWER, "answer"},
    {HEARD_DATAGRAM, "datagram"},
    {HEARD_ANNOUNCEMENT, "announcement"},
    {HEARD_STATUS, "status"},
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
  MetricFamily known{"pellorin_census_host_known",
                     "1 when the host is a known one, 0 when unknown; only while hosts are judged",
                     MetricType::Gauge,
                     {}};
  MetricFamily wrong_address{
      "pellorin_census_name_wrong_address",
      "1 for a name the host is heard with that the known-hosts file gives other addresses",
      MetricType::Gauge,
      {}};
  MetricFamily conflict{"pellorin_census_name_conflict",
                        "1 for each host claiming a unique name another host also claims",
                        MetricType::Gauge,
                        {}};

  const std::vector<NETBIOS_LANA_COUNTERS> counters = ReadNetbiosCounters();
  TheCensusBook().Refresh();
  const CENSUS_BOOK_READING reading = TheCensusBook().Read();
  const std::uint64_t now_ms = reading.now_ms;
  for (const NETBIOS_LANA_COUNTERS& c : counters) {
    double count = 0;
    for (const BOOK_HOST& book_host : reading.hosts) count += book_host.host.lana_num == c.lana_num;
    hosts.metric.push_back(GaugeSample({{"lana", LanaText(c.lana_num)}}, count));
    turned_away.metric.push_back(CounterSample({{"lana", LanaText(c.lana_num)}},
                                               static_cast<double>(c.census_hosts_turned_away)));
  }
  for (const BOOK_HOST& book_host : reading.hosts) {
    const NETBIOS_CENSUS_HOST& host = book_host.host;
    const ClientMetric::Label lana{"lana", LanaText(host.lana_num)};
    const ClientMetric::Label address{"address", CensusAddressText(host.address)};
    const ClientMetric::Label host_name{"host", CensusHostName(host)};
    host_heard.metric.push_back(
        GaugeSample({lana, address, host_name}, SecondsSince(host.last_heard_ms, now_ms)));
    host_released.metric.push_back(
        GaugeSample({lana, address, host_name}, IsHostReleased(host) ? 1 : 0));
    if (host.announced)
      server_type.metric.push_back(GaugeSample({lana,
                                                address,
                                                host_name,
                                                {"comment", EscapeText(host.comment)},
                                                {"roles", ServerRolesText(host.server_type, ",")}},
                                               host.server_type));
    if (reading.judging && book_host.judgement.verdict != HOST_VERDICT::UNJUDGED)
      known.metric.push_back(GaugeSample(
          {lana, address, host_name}, book_host.judgement.verdict == HOST_VERDICT::KNOWN ? 1 : 0));
    for (const NetbiosName& name : book_host.judgement.wrong_address)
      wrong_address.metric.push_back(
          GaugeSample({lana, address, {"name", CensusNameText(name)}}, 1));
    for (const NETBIOS_CENSUS_NAME& name : host.names) {
      const ClientMetric::Label name_label{"name", CensusNameText(name.name)};
      const NETBIOS_NAME_KIND name_kind = CensusNameKind(name);
      const ClientMetric::Label kind{"kind", name_kind == NETBIOS_NAME_KIND::GROUP    ? "group"
                                             : name_kind == NETBIOS_NAME_KIND::UNIQUE ? "unique"
                                                                                      : "unknown"};
      name_heard.metric.push_back(
          GaugeSample({lana, address, name_label, kind}, SecondsSince(name.last_heard_ms, now_ms)));
      name_released.metric.push_back(
          GaugeSample({lana, address, name_label, kind}, name.released ? 1 : 0));
      for (const auto& [bit, how] : HEARD_HOW_LABELS)
        if (name.heard_how & bit)
          name_how.metric.push_back(GaugeSample({lana, address, name_label, {"how", how}}, 1));
    }
  }
  for (const NAME_CONFLICT& c : reading.conflicts)
    for (std::uint32_t claimant : c.addresses)
      conflict.metric.push_back(GaugeSample({{"lana", LanaText(c.lana_num)},
                                             {"address", CensusAddressText(claimant)},
                                             {"name", CensusNameText(c.name)}},
                                            1));
  return {std::move(hosts),         std::move(turned_away),   std::move(host_heard),
          std::move(host_released), std::move(server_type),   std::move(known),
          std::move(name_heard),    std::move(name_released), std::move(name_how),
          std::move(wrong_address), std::move(conflict)};
}
