// The endpoint on loopback as a client on the network meets it: the pages and what is refused,
// hostile requests, connections that never finish their request, one address holding many
// connections, TLS with and without client certificates, and passwords.
#include "platform/web/http_endpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/web/listen_address.h"
#include "tests/support/subprocess.h"
#include "tests/support/tls_files.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The body of /metrics. Tests look for it, or for its "up 1" part, to tell whether a page was
// served.
constexpr char kMetrics[] = "# HELP up 1\nup 1\n";

// A connected TCP socket to 127.0.0.1:port from the loopback address `source`, or -1.
int Connect(uint16_t port, const char* source = "127.0.0.1") {
  // SOCK_CLOEXEC keeps this socket from being inherited by curl subprocesses.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  // Binding to a chosen 127.x source lets a test appear as different client addresses, all of them
  // on loopback.
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On any failure the descriptor is closed and -1 is returned.
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Send(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL makes a send on a connection the server has cut return an error instead of
  // raising SIGPIPE. This is how the drip thread notices the cut.
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What the server sends until it closes the connection or `timeout` passes; *closed tells which.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds timeout, bool* closed = nullptr) {
  std::string got;
  const auto deadline = Clock::now() + timeout;
  if (closed) *closed = false;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Poll waits for what is left plus 1 ms, so rounding down to 0 does not spin. A timeout or
    // interrupted poll just rechecks the deadline.
    if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative value is an error or reset; both count as closed.
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.append(buffer, n);
  }
  return got;
}

// One request on a connection of its own; the whole answer.
std::string Exchange(uint16_t port, const std::string& request, const char* source = "127.0.0.1") {
  const int fd = Connect(port, source);
  // A refused connection gives an empty answer, which Status reads as 0.
  if (fd < 0) return "";
  Send(fd, request);
  std::string answer = ReadUntilClosed(fd, 5s);
  close(fd);
  return answer;
}

int Status(const std::string& answer) {
  // The answer must start with a status line of at least 12 bytes, then atoi reads from offset 9.
  // For example, "HTTP/1.1 404 Not Found" gives 404, while anything else, such as TLS bytes, gives
  // 0.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

std::string Body(const std::string& answer) {
  // Everything after the first blank line, or empty if there is none.
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

std::string Get(const std::string& path, const std::string& more_headers = "") {
  // Connection: close makes the server close after answering, which is what ReadUntilClosed waits
  // for. Extra headers are placed before it.
  return "GET " + path + " HTTP/1.1\r\nHost: a\r\n" + more_headers + "Connection: close\r\n\r\n";
}

struct Served {
  std::unique_ptr<web::HttpEndpoint> endpoint;
  uint16_t port = 0;
  // Counts how many times /metrics was made. It is a shared pointer because the page maker keeps a
  // copy of it that the test must still be able to read.
  std::shared_ptr<std::atomic<int>> makings = std::make_shared<std::atomic<int>>(0);
};

Served Serve(const web::WebConfig& config = {}, const web::EndpointLimits& limits = {},
             std::chrono::milliseconds fresh_for = 0ms) {
  Served served;
  std::string error;
  // Port 0 lets the system choose a free port, and BoundPort reads it back.
  const int fd = web::OpenListenSocket({"127.0.0.1", 0}, &error);
  EXPECT_GE(fd, 0) << error;
  served.port = web::BoundPort(fd);
  auto makings = served.makings;
  // Only /metrics takes the caller's fresh_for.
  std::vector<web::Page> pages = {
      {"/metrics", "text/plain; version=0.0.4",
       [makings] {
         ++*makings;
         return std::string(kMetrics);
       },
       fresh_for},
      {"/", "text/html", [] { return std::string("<a href=\"metrics\">metrics</a>"); }, 0ms},
  };
  served.endpoint = web::HttpEndpoint::Start(fd, config, std::move(pages), &error, limits);
  EXPECT_TRUE(served.endpoint) << error;
  return served;
}

TEST(HttpEndpoint, AnswersItsPagesAndRefusesTheRest) {
  Served served = Serve();
  // A GET carrying a 5-byte body, whether by Content-Length or chunked, is refused with 400.
  const std::string body_header = "Content-Length: 5\r\n";
  struct Case {
    std::string request;
    int status;
    std::string body_has;  // empty: not checked
  } cases[] = {
      {Get("/metrics"), 200, "up 1"},
      {Get("/metrics?debug=1"), 200, "up 1"},
      {Get("/"), 200, "href=\"metrics\""},
      {Get("/metricsx"), 404, ""},
      {Get("/Metrics"), 404, ""},
      {Get("/metrics/"), 404, ""},
      {Get("/../etc/passwd"), 404, ""},
      {"POST /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405,
       ""},
      {"DELETE / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 405, ""},
      {"GET /metrics HTTP/1.1\r\nHost: a\r\n" + body_header + "Connection: close\r\n\r\nhello", 400,
       ""},
      {"GET /metrics HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nConnection: "
       "close\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       400, ""},
  };
  for (const Case& c : cases) {
    const std::string answer = Exchange(served.port, c.request);
    EXPECT_EQ(Status(answer), c.status) << c.request << "\n" << answer;
    if (!c.body_has.empty()) {
      EXPECT_NE(Body(answer).find(c.body_has), std::string::npos) << answer;
    }
    // Every 405 answer must name the methods that are allowed.
    if (c.status == 405) {
      EXPECT_NE(answer.find("Allow: GET, HEAD"), std::string::npos) << answer;
    }
  }

  // HEAD gets the status and Content-Type of GET but no body.
  const std::string head =
      Exchange(served.port, "HEAD /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(Status(head), 200) << head;
  EXPECT_EQ(Body(head), "");
  EXPECT_NE(head.find("text/plain; version=0.0.4"), std::string::npos) << head;
}

// Whatever a client sends, the answer is an error or a closed connection, never a page, and the
// endpoint serves the next client as before.
TEST(HttpEndpoint, HostileRequestsGetAnErrorOrAClosedConnection) {
  web::EndpointLimits limits;
  limits.header_deadline = 1s;  // for the requests that never end their header
  Served served = Serve({}, limits);
  // Used both as a header value and as a path.
  const std::string long_value(20000, 'a');
  const std::string requests[] = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET /metrics\r\n\r\n",
      "GET /metrics HTTP/9.9\r\nHost: a\r\n\r\n",
      "GET /metrics HTTP/1.1\r\nHost: a\r\nX-Long: " + long_value + "\r\n\r\n",
      "GET /" + long_value + " HTTP/1.1\r\nHost: a\r\n\r\n",
      std::string("GET /met\0rics HTTP/1.1\r\nHost: a\r\n\r\n", 35),
      "GET /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999999\r\n\r\n",
      "GET /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n",
      "GET /metrics HTTP/1.1\r\nHost: a\r\nBad Header Line\r\n\r\n",
      "GET /metrics HTTP/1.1\r\n Host: a\r\n\r\n",
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello to a plain endpoint
      std::string(3000, '\r'),
  };
  // Each answer must be empty (closed, or cut at the 1 s header deadline) or carry a 4xx or 5xx
  // status. "up 1" must never appear in its body.
  for (const std::string& request : requests) {
    const std::string answer = Exchange(served.port, request);
    const int status = Status(answer);
    EXPECT_TRUE(answer.empty() || (status >= 400 && status < 600))
        << "request: " << request.substr(0, 80) << "\nanswer: " << answer.substr(0, 200);
    EXPECT_EQ(Body(answer).find("up 1"), std::string::npos) << request.substr(0, 80);
  }
  // The endpoint still serves a normal client after all of them.
  EXPECT_EQ(Status(Exchange(served.port, Get("/metrics"))), 200);
}

// A client that sends half a request, or drips one a byte at a time, is cut at the header's
// deadline; meanwhile other clients are answered at once.
TEST(HttpEndpoint, UnfinishedRequestsAreCutAtTheDeadline) {
  web::EndpointLimits limits;
  limits.header_deadline = 600ms;
  Served served = Serve({}, limits);

  // idle sends nothing. half sends a header without its closing blank line. drip sends the whole
  // 53-byte request one byte every 50 ms, about 2.65 s, far beyond the 600 ms deadline.
  const int idle = Connect(served.port);
  const int half = Connect(served.port);
  const int drip = Connect(served.port);
  ASSERT_TRUE(Send(half, "GET /metrics HTTP/1.1\r\nHost: a\r\n"));
  const auto start = Clock::now();
  std::atomic<bool> drip_cut = false;
  std::thread dripping([&] {
    const std::string request = Get("/metrics");
    // Dripping stops at the first failed send, meaning the server cut the connection, or when the
    // main thread sets drip_cut.
    for (std::size_t i = 0; i < request.size() && !drip_cut; ++i) {
      if (!Send(drip, request.substr(i, 1))) drip_cut = true;
      std::this_thread::sleep_for(50ms);
    }
  });
  const auto asked = Clock::now();
  EXPECT_EQ(Status(Exchange(served.port, Get("/metrics"))), 200);
  // A new client is answered within 500 ms while the three stalled connections stay open.
  EXPECT_LT(Clock::now() - asked, 500ms);

  for (int fd : {idle, half}) {
    bool closed = false;
    ReadUntilClosed(fd, 3s, &closed);
    EXPECT_TRUE(closed);
    const auto after = Clock::now() - start;
    // Each cut must come between 500 ms and 2500 ms after start, which leaves room around the 600
    // ms deadline for scheduling.
    EXPECT_GE(after, 500ms);
    EXPECT_LT(after, 2500ms);
  }
  bool closed = false;
  const std::string answer = ReadUntilClosed(drip, 3s, &closed);
  // The thread is told to stop before the join, since it may still be sleeping or sending.
  drip_cut = true;
  dripping.join();
  EXPECT_TRUE(closed);
  EXPECT_EQ(answer.find("up 1"), std::string::npos);
  for (int fd : {idle, half, drip}) close(fd);
}

// A kept-alive connection is served one request after another, each within the deadline.
TEST(HttpEndpoint, KeptAliveConnectionServesRequestAfterRequest) {
  web::EndpointLimits limits;
  limits.header_deadline = 800ms;
  Served served = Serve({}, limits);
  const int fd = Connect(served.port);
  for (int i = 0; i < 3; ++i) {
    // Without Connection: close the connection stays open for the next request.
    ASSERT_TRUE(Send(fd, "GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n"));
    std::string answer;
    const auto deadline = Clock::now() + 2s;
    // The server does not close, so reads go in 100 ms slices until the body arrives or 2 s pass.
    while (answer.find(kMetrics) == std::string::npos && Clock::now() < deadline)
      answer += ReadUntilClosed(fd, 100ms);
    EXPECT_EQ(Status(answer), 200) << answer;
    std::this_thread::sleep_for(500ms);  // less than the deadline, twice over the three
  }
  close(fd);
}

// One address holds at most its share of connections; another address is still served.
TEST(HttpEndpoint, OneAddressCannotTakeEveryConnection) {
  web::EndpointLimits limits;
  limits.connections_per_address = 4;
  Served served = Serve({}, limits);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(Connect(served.port, "127.0.0.2"));
  std::this_thread::sleep_for(100ms);
  bool closed = false;
  // connect itself succeeds; the limit shows as the server closing this fifth connection within 1
  // s.
  const int extra = Connect(served.port, "127.0.0.2");
  ReadUntilClosed(extra, 1s, &closed);
  EXPECT_TRUE(closed) << "a fifth connection from one address was kept";
  close(extra);
  EXPECT_EQ(Status(Exchange(served.port, Get("/metrics"), "127.0.0.3")), 200);
  for (int fd : held) close(fd);
}

// However many ask, the page is made once while it is fresh; gzip when asked for.
TEST(HttpEndpoint, PageIsMadeOncePerFreshnessAndGzippedOnRequest) {
  Served served = Serve({}, {}, 60s);
  // Twenty requests inside the 60 s freshness make the page once.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Status(Exchange(served.port, Get("/metrics"))), 200);
  EXPECT_EQ(*served.makings, 1);

  const std::string answer = Exchange(served.port, Get("/metrics", "Accept-Encoding: gzip\r\n"));
  EXPECT_NE(answer.find("Content-Encoding: gzip"), std::string::npos) << answer;
  const std::string packed = Body(answer);
  // 1024 bytes is ample for kMetrics, and the buffer is cut to total_out afterwards.
  std::string plain(1024, '\0');
  z_stream stream{};
  // windowBits 15 + 16 tells zlib to expect a gzip header and trailer rather than the zlib format.
  inflateInit2(&stream, 15 + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(plain.data());
  stream.avail_out = static_cast<uInt>(plain.size());
  // One Z_FINISH call over all the input must reach the end of the stream, so the body is a
  // complete gzip stream.
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  plain.resize(stream.total_out);
  inflateEnd(&stream);
  EXPECT_EQ(plain, kMetrics);
}

// curl's status for `url` with `options`, or 0 when no HTTP answer came (a refused handshake).
int CurlStatus(const std::vector<std::string>& options, const std::string& url) {
  // -s silences progress, -o /dev/null drops the body, and -w prints only the status code. curl
  // prints 000 when no HTTP answer came, and atoi turns that into 0.
  std::vector<std::string> argv = {"curl", "-s",           "-o",         "/dev/null",
                                   "-w",   "%{http_code}", "--max-time", "5"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(url);
  Subprocess curl(argv);
  const std::string code = curl.Rest(Subprocess::Stream::kOut);
  curl.CloseAndWait(10000);
  return std::atoi(code.c_str());
}

web::TlsConfig TlsOf(const TlsFiles& files, web::ClientAuth demand) {
  // Reads a file whole; a file that cannot be opened gives empty text.
  const auto read = [&](const std::string& name) {
    std::string text;
    FILE* f = std::fopen(files.Path(name).c_str(), "r");
    for (int c; f && (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    if (f) std::fclose(f);
    return text;
  };
  web::TlsConfig tls;
  tls.cert_pem = read("server.pem");
  tls.key_pem = read("server-key.pem");
  // The client CA is loaded only when some client checking is demanded.
  if (demand != web::ClientAuth::kNone) tls.client_ca_pem = read("ca.pem");
  tls.client_auth = demand;
  return tls;
}

TEST(HttpEndpoint, OverTlsPlainHttpGetsNothing) {
  TlsFiles files;
  web::WebConfig config;
  config.tls = TlsOf(files, web::ClientAuth::kNone);
  Served served = Serve(config);
  const std::string url = "https://127.0.0.1:" + std::to_string(served.port) + "/metrics";
  EXPECT_EQ(CurlStatus({"--cacert", files.Path("ca.pem")}, url), 200);
  // A plain HTTP request on the TLS port must not get the page.
  const std::string plain = Exchange(served.port, Get("/metrics"));
  EXPECT_EQ(plain.find("up 1"), std::string::npos) << plain;
  EXPECT_EQ(CurlStatus({}, "http://127.0.0.1:" + std::to_string(served.port) + "/metrics"), 0);
}

TEST(HttpEndpoint, ClientCertificatesAreCheckedAsConfigured) {
  TlsFiles files;
  const std::vector<std::string> none = {};
  const std::vector<std::string> ours = {"--cert", files.Path("client.pem"), "--key",
                                         files.Path("client-key.pem")};
  const std::vector<std::string> foreign = {"--cert", files.Path("other-client.pem"), "--key",
                                            files.Path("other-client-key.pem")};
  // The outcomes show that foreign fails verification against ca.pem while ours passes.
  // kRequireAndVerify takes only ours, kVerifyIfGiven takes none but refuses foreign, kRequireAny
  // takes foreign but not none, and kRequest takes none.
  struct Case {
    web::ClientAuth demand;
    // A reference to the vectors above, which outlive the cases.
    const std::vector<std::string>& certificate;
    bool served;
  } cases[] = {
      {web::ClientAuth::kRequireAndVerify, ours, true},
      {web::ClientAuth::kRequireAndVerify, none, false},
      {web::ClientAuth::kRequireAndVerify, foreign, false},
      {web::ClientAuth::kVerifyIfGiven, none, true},
      {web::ClientAuth::kVerifyIfGiven, foreign, false},
      {web::ClientAuth::kRequireAny, foreign, true},
      {web::ClientAuth::kRequireAny, none, false},
      {web::ClientAuth::kRequest, none, true},
  };
  for (const Case& c : cases) {
    web::WebConfig config;
    config.tls = TlsOf(files, c.demand);
    // A new endpoint for each case, since the TLS settings go in at Start.
    Served served = Serve(config);
    std::vector<std::string> options = {"--cacert", files.Path("ca.pem")};
    options.insert(options.end(), c.certificate.begin(), c.certificate.end());
    const int status =
        CurlStatus(options, "https://127.0.0.1:" + std::to_string(served.port) + "/metrics");
    // Any status other than 200, including 0 for a refused handshake, counts as not served.
    EXPECT_EQ(status == 200, c.served)
        << "demand " << static_cast<int>(c.demand) << ", certificate files " << c.certificate.size()
        << ": status " << status;
  }
}

TEST(HttpEndpoint, PasswordsAreAskedForOnEveryPage) {
  web::WebConfig config;
  config.users = {{"prometheus", BcryptHash("s3cret")}, {"other", BcryptHash("else")}};
  web::EndpointLimits limits;
  limits.password_checks_per_second = 1000;  // rationing is tested on its own
  Served served = Serve(config, limits);
  const std::string base = "http://127.0.0.1:" + std::to_string(served.port);
  EXPECT_EQ(CurlStatus({"-u", "prometheus:s3cret"}, base + "/metrics"), 200);
  EXPECT_EQ(CurlStatus({"-u", "prometheus:s3cret"}, base + "/"), 200);
  // No credentials, a wrong password, an empty password, an unknown user, or another user's
  // password all get 401. This holds even for /nothing, so the password is asked for before the
  // path is looked up.
  for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                  {"-u", "prometheus:wrong"},
                                                  {"-u", "prometheus:"},
                                                  {"-u", "nobody:s3cret"},
                                                  {"-u", "other:s3cret"}}) {
    EXPECT_EQ(CurlStatus(options, base + "/metrics"), 401) << (options.empty() ? "" : options[1]);
    EXPECT_EQ(CurlStatus(options, base + "/nothing"), 401);
  }
  // Without credentials the answer carries the Basic challenge and no page.
  const std::string answer = Exchange(served.port, Get("/metrics"));
  EXPECT_NE(answer.find("WWW-Authenticate: Basic realm=\"Pellorin\""), std::string::npos) << answer;
  EXPECT_EQ(Body(answer).find("up 1"), std::string::npos);
}

}  // namespace
