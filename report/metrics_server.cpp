#include "report/metrics_server.h"

#include <prometheus/text_serializer.h>

#include <cstdlib>
#include <sstream>

#include "platform/log/log_line.h"
#include "platform/ui/list_watch.h"
#include "platform/web/http_endpoint.h"
#include "platform/web/listen_address.h"
#include "platform/web/web_config.h"
#include "report/census_metrics.h"
#include "report/self_metrics.h"
#include "report/station_metrics.h"

namespace {

// A scrape is made at most this often, however many clients ask: a flood of requests costs
// sending bytes, not collecting the list again.
constexpr std::chrono::milliseconds SCRAPE_FRESH_FOR{250};

constexpr char METRICS_TYPE[] = "text/plain; version=0.0.4; charset=utf-8";
constexpr char LANDING_PAGE[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Pellorin station</title></head>\n"
    "<body><h1>Pellorin station</h1>\n"
    "<p>The stations this station hears, the census of the LAN's NetBIOS hosts and the station's\n"
    "own health, for Prometheus: <a href=\"metrics\">metrics</a>.</p></body></html>\n";

}  // namespace

std::unique_ptr<CMetricsServer> CMetricsServer::Start(const std::string& address,
                                                      const web::WebConfig& config,
                                                      std::string* error) {
  web::ListenAddress where;
  if (!web::ParseListenAddress(address, &where, error)) return nullptr;
  const int fd = web::OpenListenSocket(where, error);
  if (fd < 0) return nullptr;
  where.port = web::BoundPort(fd);

  std::unique_ptr<CMetricsServer> server(new CMetricsServer);
  server->m_metrics = std::make_shared<CStationMetrics>();
  server->m_selfMetrics = std::make_shared<CSelfMetrics>();
  server->m_censusMetrics = std::make_shared<CCensusMetrics>();
  CMetricsServer* self = server.get();
  std::vector<web::Page> pages = {
      {"/metrics", METRICS_TYPE, [self] { return self->Scrape(); }, SCRAPE_FRESH_FOR},
      {"/", "text/html; charset=utf-8", [] { return std::string(LANDING_PAGE); },
       std::chrono::hours(24)},
  };
  ui::WatchLists(server->m_metrics.get());
  server->m_endpoint = web::HttpEndpoint::Start(fd, config, std::move(pages), error);
  if (!server->m_endpoint) return nullptr;

  const bool tls = config.tls.has_value();
  server->m_url = std::string(tls ? "https://" : "http://") +
                  (where.host.empty() ? "localhost:" + std::to_string(where.port)
                                      : web::ListenAddressText(where)) +
                  "/metrics";
  if (tls && !config.users.empty())
    server->m_protection = "TLS and basic authentication";
  else if (tls)
    server->m_protection = "TLS, no authentication";
  else if (!config.users.empty())
    server->m_protection = "basic authentication over plain HTTP: passwords travel readable";
  else
    server->m_protection =
        "plain HTTP without authentication: whoever reaches it reads the LAN's "
        "inventory; PELLORIN_WEB_CONFIG adds TLS and passwords";
  return server;
}

std::string CMetricsServer::Scrape() const {
  std::vector<prometheus::MetricFamily> families = m_metrics->Collect();
  for (const prometheus::Collectable* more :
       {static_cast<const prometheus::Collectable*>(m_selfMetrics.get()),
        static_cast<const prometheus::Collectable*>(m_censusMetrics.get())}) {
    auto collected = more->Collect();
    families.insert(families.end(), std::make_move_iterator(collected.begin()),
                    std::make_move_iterator(collected.end()));
  }
  std::ostringstream text;
  prometheus::TextSerializer().Serialize(text, families);
  return text.str();
}

// Stops watching before the scrapes end, then the endpoint before the metrics.
CMetricsServer::~CMetricsServer() {
  if (m_metrics) ui::StopWatchingLists(m_metrics.get());
  m_endpoint.reset();
}

bool ServeMetricsFromEnvironment(std::unique_ptr<CMetricsServer>* server) {
  const char* address = std::getenv("PELLORIN_METRICS");
  const char* config_file = std::getenv("PELLORIN_WEB_CONFIG");
  web::WebConfig config;
  std::string error;
  if (config_file && *config_file && !web::LoadWebConfig(config_file, &config, &error)) {
    logging::WriteLine(logging::Priority::kError, "pellorin: PELLORIN_WEB_CONFIG: " + error);
    return false;
  }
  if (!address || !*address) {
    if (config_file && *config_file)
      logging::WriteLine(logging::Priority::kWarning,
                         "pellorin: PELLORIN_WEB_CONFIG is set but PELLORIN_METRICS is not: no "
                         "metrics are served");
    return true;
  }
  *server = CMetricsServer::Start(address, config, &error);
  if (!*server) {
    logging::WriteLine(logging::Priority::kError, std::string("pellorin: cannot serve metrics at "
                                                              "PELLORIN_METRICS=") +
                                                      address + ": " + error);
    return false;
  }
  logging::WriteLine(logging::Priority::kInfo, "pellorin: serving metrics at " + (*server)->Url() +
                                                   " (" + (*server)->Protection() + ")");
  return true;
}
