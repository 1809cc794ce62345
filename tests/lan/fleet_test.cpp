// A fleet across two subnets joined by a router: six headless stations on the first, a watcher
// and four stations on the second, started in the same instant and serving their metrics over TLS
// behind a password, as a web configuration file sets it up; on the watcher, Debian's Prometheus
// server scrapes every station every 2 s (https, the test's CA, basic auth) with the shipped alert
// rules and hands its alerts to Debian's Alertmanager, which delivers them to a webhook of this
// test. Every station of both subnets is up, and none answers without the password or over plain
// HTTP. The stations of the second subnet know their LAN's hosts from a known-hosts file: a
// stranger that registers a name there, heard by all four, is one PellorinUnknownHost. Then two
// faults at once, one on each subnet: a station of the six is killed, and a station of the four
// is cut off (nftables in its namespace drops UDP 138 both ways; its metrics are still scraped).
// One alert fires for each: a PellorinStationDown naming the killed station and the five that
// lost it, a PellorinStationCutOff naming the cut-off station's instance, and no
// PellorinStationDown for it or for the stations it lost. Once the station runs again and the
// cut is lifted, the webhook hears both resolved.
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
#include "tests/support/rfc1002_datagram.h"
#include "tests/support/tls_files.h"

namespace {

// Hosts 1 to 6 on 10.213.0.0/24, 7 to 11 on 10.213.1.0/24 (tools/netns-lan.sh -r).
constexpr int kHosts = 11;
constexpr int kWatcher = 7;  // Prometheus, Alertmanager and the webhook; no station
const std::vector<int> kStations = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
constexpr int kRows = 6 * 6 + 4 * 4;      // each station lists every station of its subnet
constexpr int kVictim = 3;                // killed, one of six
constexpr int kCutOff = 10;               // cut off, one of four
constexpr char kStranger[] = "STRANGER";  // registered from the watcher's host, known to no one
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
    for (const char* program : {"prometheus", "prometheus-alertmanager", "curl", "nft"})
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
    std::ofstream known(directory_ + "/known-hosts");
    for (int host : kStations)
      if (host > kWatcher) known << "HOST" << host << " " << AddressOf(host) << "\n";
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
    // The second subnet's stations know its hosts; the first's judge none.
    if (host > kWatcher) wrapper.push_back("PELLORIN_KNOWN_HOSTS=" + directory_ + "/known-hosts");
    stations_[host] = std::make_unique<MonitorProcess>(
        lan_->Host(host), "host" + std::to_string(host),
        directory_ + "/host" + std::to_string(host) + ".snapshot", wrapper);
  }

  // Alertmanager, delivering every alert group (by alert and station name) to the webhook at
  // once and every change of it within a second; Prometheus, scraping every station every 2 s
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
                  "  scrape_interval: 2s\n"
                  "  scrape_timeout: 2s\n"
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

  // The server's answer to a PromQL query now, as JSON.
  std::string Answer(const std::string& expr) {
    Subprocess curl({"ip", "netns", "exec", lan_->Host(kWatcher), "curl", "-sS", "--max-time", "4",
                     "--data-urlencode", "query=" + expr,
                     "http://" + AddressOf(kWatcher) + ":9090/api/v1/query"});
    curl.CloseAndWait(6000);
    return curl.Rest(Subprocess::Stream::kOut);
  }
  // The value of the first sample a PromQL query gives on the server now, or "".
  std::string Query(const std::string& expr) {
    const std::string answer = Answer(expr);
    const auto value = answer.find("\"value\":[");
    if (value == std::string::npos) return "";
    const auto open = answer.find(",\"", value), close = answer.find("\"]", value);
    return open == std::string::npos || close == std::string::npos
               ? ""
               : answer.substr(open + 2, close - open - 2);
  }

  // Waits for a webhook delivery that came after `since` and holds every one of `parts`, taken
  // before (each goes to deliveries_) or now; the milliseconds from `since` to its coming, or -1
  // after timeout_ms.
  long WaitForDelivery(const std::vector<std::string>& parts,
                       std::chrono::steady_clock::time_point since, int timeout_ms) {
    const auto holds = [&](const Delivery& delivery) {
      return delivery.at >= since &&
             std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
               return delivery.body.find(part) != std::string::npos;
             });
    };
    for (const Delivery& delivery : deliveries_)
      if (holds(delivery)) return Milliseconds(delivery.at - since);
    const auto start = std::chrono::steady_clock::now();
    while (MillisecondsSince(start) < timeout_ms) {
      const auto body = webhook_->Next(250);
      if (!body) continue;
      deliveries_.push_back({std::chrono::steady_clock::now(), *body});
      if (holds(deliveries_.back())) return Milliseconds(deliveries_.back().at - since);
    }
    return -1;
  }
  static long Milliseconds(std::chrono::steady_clock::duration duration) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
  }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const Delivery& delivery : deliveries_) bodies.push_back(delivery.body);
    return bodies;
  }

  // Cuts the host off its LAN as a failed link or a wrong firewall rule would, in its own
  // namespace: every UDP datagram to port 138, in or out, dropped (counted). Its metrics stay
  // reachable.
  void CutOff(int host) {
    RunIn(lan_->Host(host),
          {"sh", "-c",
           "nft add table inet cut && "
           "nft add chain inet cut input '{ type filter hook input priority 0; policy accept; }' "
           "&& nft add rule inet cut input udp dport 138 counter drop && "
           "nft add chain inet cut output '{ type filter hook output priority 0; policy accept; }' "
           "&& nft add rule inet cut output udp dport 138 counter drop"});
  }
  // The cut's rules as nft lists them, with their counters.
  std::string Cut(int host) {
    return RunIn(lan_->Host(host), {"nft", "list", "table", "inet", "cut"});
  }
  void LiftCut(int host) { RunIn(lan_->Host(host), {"nft", "delete", "table", "inet", "cut"}); }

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
  struct Delivery {
    std::chrono::steady_clock::time_point at;
    std::string body;
  };
  std::vector<Delivery> deliveries_;
};

TEST_F(Fleet, AStationEndedAndAStationCutOffAreOneAlertEachAndResolvedWhenBack) {
  const auto start = std::chrono::steady_clock::now();
  const std::string go = directory_ + "/go";
  const std::vector<std::string> gate = StartGate(go);
  for (int host : kStations) StartStation(host, gate);
  OpenStartGate(go);
  StartWatcher();
  if (HasFatalFailure()) return;

  // Every station scraped, and on each subnet every station up in each of its stations' lists.
  const std::string targets = std::to_string(kStations.size()), rows = std::to_string(kRows);
  long all_up_ms = -1;
  while (MillisecondsSince(start) < 30000) {
    if (Query("count(up{job=\"pellorin\"} == 1)") == targets &&
        Query("count(pellorin_station_up == 1)") == rows &&
        Query("count(pellorin_station_up)") == rows) {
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
                  ":9138\",name=~\"HOST([7-9]|1[01])\"})"),
            "");
  EXPECT_EQ(Query("count(pellorin_station_up{instance=\"" + AddressOf(8) +
                  ":9138\",name=~\"HOST[1-6]\"})"),
            "");

  // A stranger on the second subnet: every station there hears it, and it is one alert.
  std::string stranger_name = kStranger;
  stranger_name.resize(15, ' ');
  const auto registered = std::chrono::steady_clock::now();
  RunIn(lan_->Host(kWatcher),
        {UDP_PEER, "send", "10.213.1.255", "137",
         NameRequestHex(false, stranger_name + '\x00', false, 0x0AD50107u), "137"});
  const std::string stranger = "\"host\":\"" + std::string(kStranger) + "\"";
  const long unknown_ms =
      WaitForDelivery({"\"status\":\"firing\"", "\"alertname\":\"PellorinUnknownHost\"", stranger,
                       "\"address\":\"" + AddressOf(kWatcher) + "\""},
                      registered, kAlertWithinMs);
  ASSERT_GE(unknown_ms, 0) << "no PellorinUnknownHost for " << kStranger << " at the webhook "
                           << kAlertWithinMs / 1000 << " s after it registered; deliveries:\n"
                           << testing::PrintToString(Bodies());
  // The alert fires on the first station's judgement; the others' come with their next scrape.
  const std::string judged_unknown =
      "count(pellorin_census_host_known{host=\"" + std::string(kStranger) + "\"} == 0)";
  for (const auto judged = std::chrono::steady_clock::now();
       Query(judged_unknown) != "4" && MillisecondsSince(judged) < 10000;)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Query(judged_unknown), "4")
      << "not every station of the second subnet judged the stranger unknown within 10 s";

  // Two faults at once, one on each subnet.
  stations_[kVictim]->Signal(SIGKILL);
  CutOff(kCutOff);
  const auto faults = std::chrono::steady_clock::now();
  ASSERT_NE(Cut(kCutOff).find("udp dport 138"), std::string::npos) << "the cut is not in place";
  const std::string name = "\"name\":\"HOST" + std::to_string(kVictim) + "\"";
  const std::string cut_off = "\"instance\":\"" + AddressOf(kCutOff) + ":9138\"";
  const long down_ms =
      WaitForDelivery({"\"status\":\"firing\"", "\"alertname\":\"PellorinStationDown\"", name},
                      faults, kAlertWithinMs);
  ASSERT_GE(down_ms, 0) << "no PellorinStationDown for HOST" << kVictim << " at the webhook "
                        << kAlertWithinMs / 1000 << " s after it was killed; deliveries:\n"
                        << testing::PrintToString(Bodies());
  const long cut_ms =
      WaitForDelivery({"\"status\":\"firing\"", "\"alertname\":\"PellorinStationCutOff\"", cut_off},
                      faults, kAlertWithinMs);
  ASSERT_GE(cut_ms, 0) << "no PellorinStationCutOff for " << AddressOf(kCutOff)
                       << " at the webhook " << kAlertWithinMs / 1000
                       << " s after it was cut off; deliveries:\n"
                       << testing::PrintToString(Bodies());
  // The alert names the five stations that lost the killed one.
  std::string lost_by;
  for (int host : kStations)
    if (host != kVictim && AddressOf(host).rfind("10.213.0.", 0) == 0)
      lost_by += (lost_by.empty() ? "Lost by " : ", ") + AddressOf(host) + ":9138 (LANA 00)";
  lost_by += ".";
  EXPECT_GE(WaitForDelivery({"\"alertname\":\"PellorinStationDown\"", name, lost_by}, faults, 0), 0)
      << "the alert does not say which stations lost HOST" << kVictim << " (" << lost_by
      << "); deliveries:\n"
      << testing::PrintToString(Bodies());
  // The cut was real, and left the station's metrics reachable.
  const std::string cut = Cut(kCutOff);
  EXPECT_EQ(cut.find("counter packets 0 "), std::string::npos) << "the cut dropped nothing:\n"
                                                               << cut;
  EXPECT_EQ(Query("up{instance=\"" + AddressOf(kCutOff) + ":9138\"}"), "1");

  StartStation(kVictim);
  LiftCut(kCutOff);
  const auto back = std::chrono::steady_clock::now();
  const long down_resolved_ms = WaitForDelivery(
      {"\"status\":\"resolved\"", "\"alertname\":\"PellorinStationDown\"", name}, back, 30000);
  EXPECT_GE(down_resolved_ms, 0)
      << "the alert was not resolved within 30 s of the station's return";
  const long cut_resolved_ms = WaitForDelivery(
      {"\"status\":\"resolved\"", "\"alertname\":\"PellorinStationCutOff\"", cut_off}, back, 30000);
  EXPECT_GE(cut_resolved_ms, 0) << "the cut-off was not resolved within 30 s of the cut's end";

  // In all the run, these three alerts fired and no other: none for the stations that lost the
  // killed one, none for the cut-off station or the stations it lost, none for a station of the
  // fleet as an unknown host, none on the way back.
  const std::string fired = "count(max_over_time(ALERTS{alertstate=\"firing\"";
  EXPECT_EQ(Query(fired + "}[10m]))"), "3")
      << "alerts fired: " << Answer("max_over_time(ALERTS{alertstate=\"firing\"}[10m])");
  EXPECT_EQ(Query(fired + ",alertname=\"PellorinStationDown\",name=\"HOST" +
                  std::to_string(kVictim) + "\"}[10m]))"),
            "1");
  EXPECT_EQ(Query(fired + ",alertname=\"PellorinStationCutOff\",instance=\"" + AddressOf(kCutOff) +
                  ":9138\"}[10m]))"),
            "1");
  EXPECT_EQ(Query(fired + ",alertname=\"PellorinUnknownHost\",host=\"" + std::string(kStranger) +
                  "\"}[10m]))"),
            "1");
  std::printf(
      "fleet: every station up in Prometheus %ld ms after the start; the stranger at the webhook "
      "%ld ms after it registered; after the faults, the station down at the webhook in %ld ms, "
      "the cut-off in %ld ms; resolved %ld and %ld ms after the return\n",
      all_up_ms, unknown_ms, down_ms, cut_ms, down_resolved_ms, cut_resolved_ms);
}

}  // namespace
