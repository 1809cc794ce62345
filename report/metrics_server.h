// Serving the station list to Prometheus (GET /metrics, and a landing page at /), from the watch
// of its own that it adds to the window layer's list watch, with the metrics about the station
// itself and the census of the LAN's other NetBIOS hosts; over TLS and behind basic
// authentication when a web configuration file says so.
#pragma once

#include <memory>
#include <string>

namespace web {
class HttpEndpoint;
struct WebConfig;
}  // namespace web
class CCensusMetrics;
class CSelfMetrics;
class CStationMetrics;

class CMetricsServer {
 public:
  // Listens on `address`: an IPv4 address, a bracketed IPv6 one or nothing (every address), a
  // colon and a port (0 takes a free one), as `config` says; null, with the reason in *error, when
  // it cannot.
  static std::unique_ptr<CMetricsServer> Start(const std::string& address,
                                               const web::WebConfig& config, std::string* error);
  ~CMetricsServer();
  CMetricsServer(const CMetricsServer&) = delete;
  CMetricsServer& operator=(const CMetricsServer&) = delete;

  // The URL of the metrics, with the port it took.
  const std::string& Url() const { return m_url; }
  // What serving the metrics this way means for who can read them, for the start-up line.
  const std::string& Protection() const { return m_protection; }

  // The text of one scrape.
  std::string Scrape() const;

 private:
  CMetricsServer() = default;

  std::shared_ptr<CStationMetrics> m_metrics;
  std::shared_ptr<CSelfMetrics> m_selfMetrics;
  std::shared_ptr<CCensusMetrics> m_censusMetrics;
  std::unique_ptr<web::HttpEndpoint> m_endpoint;
  std::string m_url;
  std::string m_protection;
};

// With PELLORIN_METRICS=ADDRESS:PORT set, serves there (as PELLORIN_WEB_CONFIG=FILE configures
// it) and says where on standard error; false, after saying why in one line, when it is set and
// cannot be served, or when the web configuration cannot be used.
bool ServeMetricsFromEnvironment(std::unique_ptr<CMetricsServer>* server);
