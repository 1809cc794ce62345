#include "report/metrics_server.h"

#include <prometheus/exposer.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/ui/list_watch.h"
#include "report/census_metrics.h"
#include "report/self_metrics.h"
#include "report/station_metrics.h"

std::unique_ptr<CMetricsServer> CMetricsServer::Start(const std::string& address,
                                                      std::string* error) {
  const auto colon = address.rfind(':');
  const std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
  const std::string port = colon == std::string::npos ? "" : address.substr(colon + 1);
  if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
    *error = "not ADDRESS:PORT";
    return nullptr;
  }
  std::unique_ptr<CMetricsServer> server(new CMetricsServer);
  try {
    server->m_exposer = std::make_unique<prometheus::Exposer>(address, 2);
  } catch (const std::exception& e) {
    *error = std::string("cannot listen there (") + e.what() + ")";
    return nullptr;
  }
  const auto ports = server->m_exposer->GetListeningPorts();
  server->m_url =
      "http://" + host + ":" + (ports.empty() ? port : std::to_string(ports.front())) + "/metrics";
  server->m_metrics = std::make_shared<CStationMetrics>();
  ui::WatchLists(server->m_metrics.get());
  server->m_exposer->RegisterCollectable(server->m_metrics);
  server->m_selfMetrics = std::make_shared<CSelfMetrics>();
  server->m_exposer->RegisterCollectable(server->m_selfMetrics);
  server->m_censusMetrics = std::make_shared<CCensusMetrics>();
  server->m_exposer->RegisterCollectable(server->m_censusMetrics);
  return server;
}

// Stops watching before the scrapes end, then the server (the exposer) before the metrics.
CMetricsServer::~CMetricsServer() {
  if (m_metrics) ui::StopWatchingLists(m_metrics.get());
  m_exposer.reset();
}

bool ServeMetricsFromEnvironment(std::unique_ptr<CMetricsServer>* server) {
  const char* address = std::getenv("PELLORIN_METRICS");
  if (!address || !*address) return true;
  std::string error;
  *server = CMetricsServer::Start(address, &error);
  if (!*server) {
    std::fprintf(stderr,
                 "pellorin: cannot serve metrics at PELLORIN_METRICS=%s: %s; give an IPv4 "
                 "address or a bracketed IPv6 one, a colon and a free port, e.g. 127.0.0.1:9138\n",
                 address, error.c_str());
    return false;
  }
  std::fprintf(stderr, "pellorin: serving metrics at %s\n", (*server)->Url().c_str());
  return true;
}
