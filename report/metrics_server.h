// Serving the station list to Prometheus over HTTP (GET /metrics), from the watch of its own
// that it adds to the window layer's list watch, with the metrics about the station itself and
// the census of the LAN's other NetBIOS hosts.
#pragma once

#include <memory>
#include <string>

namespace prometheus {
class Exposer;
}
class CCensusMetrics;
class CSelfMetrics;
class CStationMetrics;

class CMetricsServer {
 public:
  // Listens on `address`, an IPv4 address or a bracketed IPv6 one, a colon and a port (0 takes a
  // free port); null, with the reason in *error, when it cannot.
  static std::unique_ptr<CMetricsServer> Start(const std::string& address, std::string* error);
  ~CMetricsServer();
  CMetricsServer(const CMetricsServer&) = delete;
  CMetricsServer& operator=(const CMetricsServer&) = delete;

  // The URL it serves at, with the port it took.
  const std::string& Url() const { return m_url; }

 private:
  CMetricsServer() = default;

  std::shared_ptr<CStationMetrics> m_metrics;
  std::shared_ptr<CSelfMetrics> m_selfMetrics;
  std::shared_ptr<CCensusMetrics> m_censusMetrics;
  std::unique_ptr<prometheus::Exposer> m_exposer;
  std::string m_url;
};

// With PELLORIN_METRICS=ADDRESS:PORT set, serves there and says where on standard error; false,
// after saying why, when it is set and cannot be served.
bool ServeMetricsFromEnvironment(std::unique_ptr<CMetricsServer>* server);
