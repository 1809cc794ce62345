// The program as a headless station on the demonstration LAN, as a user or a Prometheus server
// meets it: the log of stations first heard on standard error, the metrics served at the address
// of PELLORIN_METRICS and accepted by promtool, and exit status 2 with the reason when that
// address cannot be served. The simulated LAN sends nothing; the metrics listen on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/metrics_scrape.h"
#include "tests/support/subprocess.h"

namespace {

Subprocess StartProgram(const std::string& metrics) {
  return Subprocess({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "UI_SNAPSHOT",
                     "NB_SERVICE=sim:3", "NB_COMPUTERNAME=station9", "PELLORIN_METRICS=" + metrics,
                     PELLORIN_BINARY});
}

TEST(ProgramReport, HeadlessStationLogsItsStationsAndServesThemToPrometheus) {
  Subprocess program = StartProgram("127.0.0.1:0");
  std::vector<std::string> lines;
  const std::string url = MetricsUrl(program, 5000, &lines);
  ASSERT_FALSE(url.empty()) << "the program did not say where it serves its metrics";

  // The simulated stations ALDER, BIRCH, CEDAR and this one, each logged once, and the
  // demonstration's other hosts that its census hears.
  while (lines.size() < 8) {
    auto line = program.ReadLine(Subprocess::Stream::kErr, 5000);
    ASSERT_TRUE(line) << "the log stopped after " << lines.size() << " lines";
    lines.push_back(*line);
  }
  std::vector<std::string> logged(lines.begin() + 1, lines.end());
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "host first heard: LANA 00, FILESERVER, address 10.0.10.10, names "
                        "FILESERVER<00> unique, FILESERVER<20> unique, WORKGROUP<00> group, "
                        "WORKGROUP<1D> unique, WORKGROUP<1E> group, roles workstation, server, "
                        "nt workstation, potential browser",
                        "host first heard: LANA 00, LAPTOP, address 10.0.10.12, names LAPTOP<00> "
                        "unique, WORKGROUP<00> group",
                        "host first heard: LANA 00, PRINTROOM, address 10.0.10.11, names "
                        "PRINTROOM<00> unique, PRINTROOM<20> unique",
                        "station first heard: LANA 00, ALDER, node 02004C4E0001",
                        "station first heard: LANA 00, BIRCH, node 02004C4E0002",
                        "station first heard: LANA 00, CEDAR, node 02004C4E0003",
                        "station first heard: LANA 00, STATION9, node 02004C4F4341",
                    }));

  // A row is first heard with no status; the station's own reads "Local" from its next
  // datagram, a poll tick or so later.
  std::string text = ScrapeMetrics(url);
  for (int i = 0; i < 30 && SampleValue(text, "pellorin_rows", "status", "Local") != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = ScrapeMetrics(url);
  }
  for (const char* name : {"ALDER", "BIRCH", "CEDAR", "STATION9"})
    EXPECT_EQ(SampleValue(text, "pellorin_station_up", "name", name), 1) << name << "\n" << text;
  EXPECT_EQ(SampleValue(text, "pellorin_rows", "status", "Local"), 1) << text;
  EXPECT_EQ(SampleValue(text, "pellorin_census_hosts", "lana", "00"), 3) << text;
  EXPECT_EQ(SampleValue(text, "pellorin_census_host_released", "host", "FILESERVER"), 0) << text;
  EXPECT_EQ(PromtoolProblems(text), "");

  // Nothing more is logged while the stations keep sending; SIGTERM closes the program.
  EXPECT_FALSE(program.ReadLine(Subprocess::Stream::kErr, 2500));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.CloseAndWait(10000), 0);
}

// A TCP port on loopback held by this process while the object lives.
class HeldPort {
 public:
  HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    listen(fd_, 1);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~HeldPort() { close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(ProgramReport, AnAddressThatCannotBeServedEndsTheProgramWithStatus2) {
  HeldPort held;
  const std::string cases[] = {"9138", "127.0.0.1:", "127.0.0.1:abc", "localhost.invalid:9138",
                               "127.0.0.1:" + std::to_string(held.Port())};
  for (const std::string& address : cases) {
    Subprocess program = StartProgram(address);
    EXPECT_EQ(program.CloseAndWait(10000), 2) << address;
    const std::string said = program.Rest(Subprocess::Stream::kErr);
    EXPECT_EQ(said.rfind("pellorin: cannot serve metrics at PELLORIN_METRICS=" + address + ": ", 0),
              0u)
        << said;
  }
  // A port in use names what holds it: here, this test.
  Subprocess program = StartProgram("127.0.0.1:" + std::to_string(held.Port()));
  EXPECT_EQ(program.CloseAndWait(10000), 2);
  const std::string said = program.Rest(Subprocess::Stream::kErr);
  EXPECT_NE(said.find("port " + std::to_string(held.Port()) + " is in use by "), std::string::npos)
      << said;
  EXPECT_NE(said.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << said;
}

}  // namespace

// Where standard error is the journal's stream (JOURNAL_STREAM names it, as systemd sets it) and
// the journal's socket is not there to take fields, each line carries its priority in front:
// journalctl -p then picks out failures, a station down, notices and information.
TEST(ProgramReport, UnderTheJournalEachLineCarriesItsPriority) {
  if (access("/run/systemd/journal/socket", W_OK) == 0)
    GTEST_SKIP() << "a journal runs here: it takes the lines itself";
  const auto under_journal = [](const std::string& metrics) {
    return Subprocess({"sh", "-c", "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$@\"",
                       "sh", "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "UI_SNAPSHOT",
                       "NB_SERVICE=sim:3", "PELLORIN_METRICS=" + metrics, PELLORIN_BINARY});
  };
  Subprocess program = under_journal("127.0.0.1:0");
  // The metrics line, then the four stations' and the three census hosts' lines, in either
  // order.
  std::vector<std::string> lines;
  while (lines.size() < 8) {
    auto line = program.ReadLine(Subprocess::Stream::kErr, 5000);
    ASSERT_TRUE(line) << "the log stopped after " << lines.size() << " lines";
    lines.push_back(*line);
  }
  EXPECT_EQ(lines[0].rfind("<6>pellorin: serving metrics at http://127.0.0.1:", 0), 0u) << lines[0];
  for (const char* expected :
       {"<5>station first heard: LANA 00, ALDER, node 02004C4E0001",
        "<5>host first heard: LANA 00, LAPTOP, address 10.0.10.12, names LAPTOP<00> unique, "
        "WORKGROUP<00> group"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
        << expected << "\n"
        << testing::PrintToString(lines);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.CloseAndWait(10000), 0);

  Subprocess failing = under_journal("127.0.0.1:abc");
  EXPECT_EQ(failing.CloseAndWait(10000), 2);
  EXPECT_EQ(failing.Rest(Subprocess::Stream::kErr).rfind("<3>pellorin: cannot serve metrics", 0),
            0u);
}
