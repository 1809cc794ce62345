// The program's metrics as a protected endpoint (PELLORIN_WEB_CONFIG): over TLS and behind a
// password, nothing for plain HTTP or a wrong password; and a web configuration it cannot use
// ends it with status 2 and one line naming the file, before anything listens. The simulated LAN
// sends nothing; the metrics listen on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/metrics_scrape.h"
#include "tests/support/subprocess.h"
#include "tests/support/tls_files.h"

namespace {

Subprocess StartProgram(const std::string& metrics, const std::string& web_config) {
  return Subprocess({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "UI_SNAPSHOT",
                     "NB_SERVICE=sim:3", "PELLORIN_METRICS=" + metrics,
                     "PELLORIN_WEB_CONFIG=" + web_config, PELLORIN_BINARY});
}

// A port on loopback that was free a moment ago.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// curl's HTTP status for url (0: no HTTP answer) and the body, with `options`.
std::pair<int, std::string> Curl(const std::vector<std::string>& options, const std::string& url) {
  std::vector<std::string> argv = {"curl", "-s", "--max-time", "5", "-w", "\n%{http_code}"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(url);
  Subprocess curl(argv);
  std::string out = curl.Rest(Subprocess::Stream::kOut);
  curl.CloseAndWait(10000);
  const auto last = out.rfind('\n');
  return {std::atoi(out.c_str() + last + 1), out.substr(0, last)};
}

TEST(ProgramWebConfig, MetricsOverTlsForTheRightPasswordOnly) {
  TlsFiles files;
  const std::string config =
      files.Write("web-config.yml",
                  "tls_server_config:\n  cert_file: server.pem\n  key_file: server-key.pem\n"
                  "basic_auth_users:\n  prometheus: " +
                      BcryptHash("fleet secret") + "\n");
  Subprocess program = StartProgram("127.0.0.1:0", config);
  std::vector<std::string> lines;
  const std::string url = MetricsUrl(program, 5000, &lines);
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
  EXPECT_NE(lines.back().find("(TLS and basic authentication)"), std::string::npos) << lines.back();

  const std::vector<std::string> trusted = {"--cacert", files.Path("ca.pem")};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), trusted.begin(), trusted.end());
    return more;
  };
  std::pair<int, std::string> answer;
  for (int i = 0; i < 30; ++i) {  // until the simulated stations are listed
    answer = Curl(with({"-u", "prometheus:fleet secret"}), url);
    if (SampleValue(answer.second, "pellorin_station_up", "name", "ALDER") == 1) break;
    usleep(100000);
  }
  EXPECT_EQ(answer.first, 200);
  EXPECT_EQ(SampleValue(answer.second, "pellorin_station_up", "name", "ALDER"), 1) << answer.second;
  EXPECT_EQ(PromtoolProblems(answer.second), "");

  for (const std::vector<std::string>& refused :
       {with({}), with({"-u", "prometheus:wrong"}), with({"-u", "nobody:fleet secret"})}) {
    answer = Curl(refused, url);
    EXPECT_EQ(answer.first, 401);
    EXPECT_EQ(answer.second.find("pellorin_"), std::string::npos) << answer.second;
  }
  const std::string plain = "http" + url.substr(5);
  answer = Curl({"-u", "prometheus:fleet secret"}, plain);
  EXPECT_EQ(answer.first, 0) << "plain HTTP was answered: " << answer.second;
  EXPECT_EQ(answer.second.find("pellorin_"), std::string::npos);

  program.Signal(SIGTERM);
  EXPECT_EQ(program.CloseAndWait(10000), 0);
}

// Each configuration the program cannot use: status 2, one line that names the file and what is
// wrong with it, and nothing ever listening.
TEST(ProgramWebConfig, AConfigurationThatCannotBeUsedEndsTheProgramWithStatus2) {
  TlsFiles files;
  const std::string tls = "tls_server_config:\n  cert_file: server.pem\n  key_file: ";
  struct Case {
    std::string name, text, fault;  // text empty: the file is not written
  } cases[] = {
      {"missing.yml", "", "missing.yml"},
      {"malformed.yml", "tls_server_config: [cert_file: a\n", "line"},
      {"unknown-key.yml", "tls_server_config:\n  cert_flie: server.pem\n", "cert_flie"},
      {"stray-key.yml", tls + "stray-key.pem\n", "match"},
      {"no-key.yml", tls + "absent-key.pem\n", "absent-key.pem"},
      {"not-bcrypt.yml", "basic_auth_users:\n  prometheus: $1$salt$5dFjVUYTXnFx5Ozz.Wpz61\n",
       "bcrypt"},
  };
  for (const Case& c : cases) {
    const std::string path = c.text.empty() ? files.Path(c.name) : files.Write(c.name, c.text);
    const int port = FreePort();
    Subprocess program = StartProgram("127.0.0.1:" + std::to_string(port), path);
    EXPECT_EQ(program.CloseAndWait(10000), 2) << c.name;
    const std::string said = program.Rest(Subprocess::Stream::kErr);
    EXPECT_EQ(said.rfind("pellorin: PELLORIN_WEB_CONFIG: " + path, 0), 0u) << said;
    EXPECT_NE(said.find(c.fault), std::string::npos) << c.name << ": " << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
    EXPECT_FALSE(Listening(port)) << c.name;
  }
}

}  // namespace
