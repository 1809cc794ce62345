// A fleet across two subnets joined by a router: three headless stations on each, started in the
// same instant and serving their metrics over TLS behind a password, as a web configuration file
// sets it up; on a host of the first subnet, Debian's Prometheus server scrapes every station
// every 5 s (https, the test's CA, basic auth) with the shipped alert rules and hands its alerts
// to Debian's Alertmanager, which delivers them to a webhook of this test. Every station of both
// subnets is up, and none answers without the password or over plain HTTP; a station killed on
// the second subnet raises PellorinStationDown with its name at the webhook within 45 s of its
// end; once it runs again, the webhook hears it resolved.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"
#include "tests/support/tls_files.h"

namespace {

// Hosts 1 to 4 on 10.213.0.0/24, 5 to 7 on 10.213.1.0/24 (tools/netns-lan.sh -r).
constexpr int kHosts = 7;
constexpr int kWatcher = 4;  // Prometheus, Alertmanager and the webhook; no station
const std::vector<int> kStations = {1, 2, 3, 5, 6, 7};
constexpr int kVictim = 6;
constexpr int kAlertWithinMs = 45000;
// Every station serves the one certificate, made for this name; Prometheus checks it by the name.
constexpr char kStationsName[] = "stations.fleet.test";
constexpr char kPassword[] = "fleet password";

std::string AddressOf(int host) {
  return "10.213." + std::to_string(host > (kHosts + 1) / 2 ? 1 : 0) + "." + std::to_string(host);
}

// An HTTP endpoint in a network namespace that takes each POST and answers 200: the webhook
// Alertmanager delivers to. Its socket is made by a thread that enters the namespace; a socket
// stays in the namespace it was made in.
class Webhook {
 public:
  Webhook(const std::string& ns, const std::string& address) {
    std::thread([&] {
      const int netns = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      if (netns < 0 || setns(netns, CLONE_NEWNET) != 0) return;
      close(netns);
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      inet_pton(AF_INET, address.c_str(), &at.sin_addr);
      socklen_t size = sizeof at;
      if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd_, 8) != 0 ||
          getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return;
      port_ = ntohs(at.sin_port);
    }).join();
  }
  ~Webhook() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }

  // The body of the next request, or nothing after timeout_ms.
  std::optional<std::string> Next(int timeout_ms) {
    pollfd listening{fd_, POLLIN, 0};
    if (poll(&listening, 1, timeout_ms) <= 0) return std::nullopt;
    const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return std::nullopt;
    std::string request;
    std::size_t body_at = std::string::npos, length = 0;
    char buffer[4096];
    while (body_at == std::string::npos || request.size() < body_at + length) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, 5000) <= 0) break;
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      if (body_at == std::string::npos &&
          (body_at = request.find("\r\n\r\n")) != std::string::npos) {
        body_at += 4;
        const auto header = request.find("Content-Length: ");
        if (header != std::string::npos && header < body_at)
          length = std::stoul(request.substr(header + 16));
      }
    }
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!write(client, ok.data(), ok.size());
    close(client);
    return body_at == std::string::npos ? std::string() : request.substr(body_at);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class Fleet : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = WhyNoNamespaces();
    if (!why.empty()) GTEST_SKIP() << why;
    for (const char* program : {"prometheus", "prometheus-alertmanager", "curl"})
      if (!OnPath(program))
        GTEST_SKIP() << "needs " << program << " (tools/install-deps.sh installs it)";
    lan_ = std::make_unique<NetnsLan>(kHosts, false, true);
    ASSERT_TRUE(lan_->Ready()) << "tools/netns-lan.sh -r did not build the subnets";
    char pattern[] = "/tmp/pellorin-fleet-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    tls_ = std::make_unique<TlsFiles>(kStationsName);
    std::ofstream(directory_ + "/web-config.yml")
        << "tls_server_config:\n  cert_file: " << tls_->Path("server.pem")
        << "\n  key_file: " << tls_->Path("server-key.pem")
        << "\nbasic_auth_users:\n  prometheus: " << BcryptHash(kPassword) << "\n";
  }
  void TearDown() override {
    stations_.clear();
    prometheus_.reset();
    alertmanager_.reset();
    webhook_.reset();
    lan_.reset();
    tls_.reset();
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }

  void StartStation(int host, const std::vector<std::string>& gate = {}) {
    std::vector<std::string> wrapper = gate;
    wrapper.insert(wrapper.end(), {"env", "PELLORIN_METRICS=" + AddressOf(host) + ":9138",
                                   "PELLORIN_WEB_CONFIG=" + directory_ + "/web-config.yml"});
    stations_[host] = std::make_unique<MonitorProcess>(
        lan_->Host(host), "host" + std::to_string(host),
        directory_ + "/host" + std::to_string(host) + ".snapshot", wrapper);
  }

  // Alertmanager, delivering every alert group (by alert and station name) to the webhook at
  // once and every change of it within a second; Prometheus, scraping every station every 5 s
  // and evaluating the shipped rules every second.
  void StartWatcher() {
    const std::string watcher = AddressOf(kWatcher);
    webhook_ = std::make_unique<Webhook>(lan_->Host(kWatcher), watcher);
    ASSERT_GT(webhook_->Port(), 0) << "no webhook socket in the watcher's namespace";
    std::ofstream(directory_ + "/alertmanager.yml") << "route:\n"
                                                       "  receiver: test\n"
                                                       "  group_by: [alertname, name]\n"
                                                       "  group_wait: 1s\n"
                                                       "  group_interval: 1s\n"
                                                       "  repeat_interval: 1h\n"
                                                       "receivers:\n"
                                                       "  - name: test\n"
                                                       "    webhook_configs:\n"
                                                       "      - url: http://"
                                                    << watcher << ":" << webhook_->Port()
                                                    << "/\n"
                                                       "        send_resolved: true\n";
    std::ofstream prometheus(directory_ + "/prometheus.yml");
    prometheus << "global:\n"
                  "  scrape_interval: 5s\n"
                  "  scrape_timeout: 4s\n"
                  "  evaluation_interval: 1s\n"
                  "rule_files: ["
               << PELLORIN_ALERT_RULES
               << "]\n"
                  "alerting:\n"
                  "  alertmanagers:\n"
                  "    - static_configs: [{targets: ['"
               << watcher
               << ":9093']}]\n"
                  "scrape_configs:\n"
                  "  - job_name: pellorin\n"
                  "    scheme: https\n"
                  "    tls_config: {ca_file: '"
               << tls_->Path("ca.pem") << "', server_name: '" << kStationsName
               << "'}\n"
                  "    basic_auth: {username: prometheus, password: '"
               << kPassword
               << "'}\n"
                  "    static_configs:\n"
                  "      - targets: [";
    for (int host : kStations)
      prometheus << (host == kStations.front() ? "" : ", ") << "'" << AddressOf(host) << ":9138'";
    prometheus << "]\n";
    prometheus.close();
    const std::vector<std::string> in_watcher = {"ip", "netns", "exec", lan_->Host(kWatcher)};
    std::vector<std::string> argv = in_watcher;
    argv.insert(argv.end(),
                {"prometheus-alertmanager", "--config.file=" + directory_ + "/alertmanager.yml",
                 "--storage.path=" + directory_ + "/alertmanager",
                 "--web.listen-address=" + watcher + ":9093",
                 "--cluster.listen-address=", "--log.level=warn"});
    alertmanager_ = std::make_unique<Subprocess>(argv);
    argv = in_watcher;
    argv.insert(argv.end(), {"prometheus", "--config.file=" + directory_ + "/prometheus.yml",
                             "--storage.tsdb.path=" + directory_ + "/prometheus",
                             "--web.listen-address=" + watcher + ":9090", "--log.level=warn"});
    prometheus_ = std::make_unique<Subprocess>(argv);
  }

  // The value of the first sample a PromQL query gives on the server now, or "".
  std::string Query(const std::string& expr) {
    Subprocess curl({"ip", "netns", "exec", lan_->Host(kWatcher), "curl", "-sS", "--max-time", "4",
                     "--data-urlencode", "query=" + expr,
                     "http://" + AddressOf(kWatcher) + ":9090/api/v1/query"});
    curl.CloseAndWait(6000);
    const std::string answer = curl.Rest(Subprocess::Stream::kOut);
    const auto value = answer.find("\"value\":[");
    if (value == std::string::npos) return "";
    const auto open = answer.find(",\"", value), close = answer.find("\"]", value);
    return open == std::string::npos || close == std::string::npos
               ? ""
               : answer.substr(open + 2, close - open - 2);
  }

  // Waits for a webhook delivery that holds every one of `parts`; the milliseconds since
  // `since` when it came, or -1 after timeout_ms. Every body goes to bodies_.
  long WaitForDelivery(const std::vector<std::string>& parts,
                       std::chrono::steady_clock::time_point since, int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    while (MillisecondsSince(start) < timeout_ms) {
      const auto body = webhook_->Next(250);
      if (!body) continue;
      bodies_.push_back(*body);
      if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
            return body->find(part) != std::string::npos;
          }))
        return MillisecondsSince(since);
    }
    return -1;
  }

  // The HTTP status a curl in the watcher's namespace gets from HOST1 with `options`; 0 for none.
  int StatusFromHost1(const std::vector<std::string>& options, const std::string& scheme) {
    std::vector<std::string> argv = {"ip",   "netns",        "exec",       lan_->Host(kWatcher),
                                     "curl", "-s",           "-o",         "/dev/null",
                                     "-w",   "%{http_code}", "--max-time", "4"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(scheme + "://" + AddressOf(1) + ":9138/metrics");
    Subprocess curl(argv);
    const std::string code = curl.Rest(Subprocess::Stream::kOut);
    curl.CloseAndWait(6000);
    return std::atoi(code.c_str());
  }

  std::unique_ptr<NetnsLan> lan_;
  std::unique_ptr<TlsFiles> tls_;
  std::string directory_;
  std::map<int, std::unique_ptr<MonitorProcess>> stations_;
  std::unique_ptr<Webhook> webhook_;
  std::unique_ptr<Subprocess> alertmanager_, prometheus_;
  std::vector<std::string> bodies_;
};

TEST_F(Fleet, AStationKilledOnOneSubnetIsAlertedByNameAndResolvedWhenBack) {
  const auto start = std::chrono::steady_clock::now();
  const std::string go = directory_ + "/go";
  const std::vector<std::string> gate = StartGate(go);
  for (int host : kStations) StartStation(host, gate);
  OpenStartGate(go);
  StartWatcher();
  if (HasFatalFailure()) return;

  // Every station scraped, and on each subnet every station up in each of its three stations'
  // lists: 18 gauges at 1.
  long all_up_ms = -1;
  while (MillisecondsSince(start) < 30000) {
    if (Query("count(up{job=\"pellorin\"} == 1)") == "6" &&
        Query("count(pellorin_station_up == 1)") == "18" &&
        Query("count(pellorin_station_up)") == "18") {
      all_up_ms = MillisecondsSince(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_GE(all_up_ms, 0) << "not every station of both subnets up in Prometheus within 30 s: "
                          << Query("count(up{job=\"pellorin\"} == 1)") << " targets up, "
                          << Query("count(pellorin_station_up == 1)") << " gauges at 1";
  // Without the password, or over plain HTTP, a station gives nothing.
  EXPECT_EQ(StatusFromHost1({"-k"}, "https"), 401);
  EXPECT_EQ(StatusFromHost1({"-k", "-u", "prometheus:wrong"}, "https"), 401);
  EXPECT_EQ(StatusFromHost1({"-k", "-u", std::string("prometheus:") + kPassword}, "https"), 200);
  EXPECT_EQ(StatusFromHost1({"-u", std::string("prometheus:") + kPassword}, "http"), 0);
  // Each subnet hears only itself: the router passes no broadcast.
  EXPECT_EQ(Query("count(pellorin_station_up{instance=\"" + AddressOf(1) +
                  ":9138\",name=~\"HOST[567]\"})"),
            "");

  stations_[kVictim]->Signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  const std::string name = "\"name\":\"HOST" + std::to_string(kVictim) + "\"";
  const long alert_ms =
      WaitForDelivery({"\"status\":\"firing\"", "\"alertname\":\"PellorinStationDown\"", name},
                      killed, kAlertWithinMs);
  ASSERT_GE(alert_ms, 0) << "no PellorinStationDown for HOST" << kVictim << " at the webhook "
                         << kAlertWithinMs / 1000 << " s after it was killed; deliveries:\n"
                         << testing::PrintToString(bodies_);
  // Reported by both stations still on its subnet (the second may judge up to a scrape later),
  // and of no other station.
  const std::string firing = "count(ALERTS{alertname=\"PellorinStationDown\",alertstate=\"firing\"";
  const auto both = std::chrono::steady_clock::now();
  while (Query(firing + "})") != "2" && MillisecondsSince(both) < 10000)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Query(firing + "})"), "2");
  EXPECT_EQ(Query(firing + ",name!=\"HOST" + std::to_string(kVictim) + "\"})"), "");

  StartStation(kVictim);
  const auto restarted = std::chrono::steady_clock::now();
  const long resolved_ms = WaitForDelivery(
      {"\"status\":\"resolved\"", "\"alertname\":\"PellorinStationDown\"", name}, restarted, 30000);
  EXPECT_GE(resolved_ms, 0) << "the alert was not resolved within 30 s of the station's return";
  std::printf(
      "fleet: every station up in Prometheus %ld ms after the start; alert at the webhook %ld ms "
      "after the kill; resolved %ld ms after the restart\n",
      all_up_ms, alert_ms, resolved_ms);
}

}  // namespace
