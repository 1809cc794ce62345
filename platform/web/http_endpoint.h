// An HTTP(S) endpoint made for untrusted networks, on libmicrohttpd: one event-driven thread
// (at a lower priority than the program's own, so that a flood of requests never starves it),
// a bound on connections in all and from any one address, a deadline for each request's header
// (a connection that sends half a request, or drips it, is cut), a bound on a request's size, no
// request body taken, GET and HEAD only. It serves a few fixed pages, each made by the caller at
// most once per `fresh_for` however often it is asked for (a gzip copy made once per making);
// with the web configuration, over TLS (with client certificates checked as configured) and
// behind basic authentication.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_config.h"

namespace web {

struct Page {
  std::string path;  // matched exactly ("/metrics"); the query string is ignored
  std::string content_type;
  std::function<std::string()> make;
  std::chrono::milliseconds fresh_for{0};
};

struct EndpointLimits {
  unsigned connections = 256;
  unsigned connections_per_address = 8;
  std::chrono::milliseconds header_deadline{5000};  // from the connection or the last answer
  std::chrono::seconds idle_timeout{10};            // no byte either way for this long
  std::size_t request_bytes = 16384;                // request line and header fields
  double password_checks_per_second = 4;            // bcrypt checks of passwords not yet known
};

class HttpEndpoint {
 public:
  // Serves `pages` on the listening socket `listen_fd`, which the HTTP library takes over (and
  // closes); null with the reason in *error when it cannot start.
  static std::unique_ptr<HttpEndpoint> Start(int listen_fd, const WebConfig& config,
                                             std::vector<Page> pages, std::string* error,
                                             const EndpointLimits& limits = {});
  ~HttpEndpoint();
  HttpEndpoint(const HttpEndpoint&) = delete;
  HttpEndpoint& operator=(const HttpEndpoint&) = delete;

  bool Tls() const;

  struct State;

 private:
  explicit HttpEndpoint(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace web
