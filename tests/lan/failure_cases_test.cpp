// The monitor program when its network fails: the datagram port cannot be opened or no
// interface has an address at start, or an interface goes away while it runs.
#include <signal.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/monitor_lan.h"

namespace {

constexpr char kNoRedirectorText[] =
    "No Holmsgard Redirector name is found in this machine.\n"
    "  Please make sure Holmsgard is running.";

class OneHost : public MonitorLan {
 protected:
  void SetUp() override { BuildLan(1, false); }
};

// The host's IPv4 address on eth0 with its prefix ("10.213.0.1/24").
std::string AddressWithPrefix(const std::string& ns) {
  const std::string brief = RunIn(ns, {"ip", "-4", "-br", "addr", "show", "dev", "eth0"});
  return brief.substr(brief.find_last_of(' ') + 1);
}

// Headless there is no one to read an empty list: a station that cannot work says why, then
// ends with the status of its cause, so that its service manager restarts it and a monitoring
// server sees it gone. (The window shows the messages and stays: the display tests show it.)
TEST_F(OneHost, AStationThatCannotStartSaysWhyAndEndsWithTheStatusOfItsCause) {
  struct Case {
    const char* what;
    std::vector<std::string> wrapper;  // runs the program
    bool port_held;                    // by a program that doesn't share it
    bool no_address;                   // eth0 has no IPv4 address
    std::vector<std::string> cause;    // parts of the lines on standard error
    int status;
  };
  // Without privilege whatever capabilities the built file carries: with no_new_privs set,
  // exec grants no file capability.
  const std::vector<std::string> unprivileged = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                                 "--clear-groups", "--no-new-privs"};
  const Case cases[] = {
      {"no privilege for port 138",
       unprivileged,
       false,
       false,
       {"UDP 138", "no privilege", "setcap cap_net_bind_service=ep "},
       4},
      {"port 138 held",
       {},
       true,
       false,
       {"UDP 138", "another program holds it", "udp_peer (process ", "Stop that program"},
       5},
      {"no IPv4 broadcast interface",
       {},
       false,
       true,
       {"No network interface is up with an IPv4 address and a broadcast address"},
       3},
  };
  const std::string host = Lan().Host(1), address = AddressWithPrefix(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Subprocess> holder;
    if (c.port_held) {
      holder.emplace(
          std::vector<std::string>{"ip", "netns", "exec", host, UDP_PEER, "hold", "138"});
      ASSERT_EQ(holder->ReadLine(Subprocess::Stream::kOut, 5000).value_or(""), "holding");
    }
    if (c.no_address) RunIn(host, {"ip", "addr", "flush", "dev", "eth0"});
    MonitorProcess& station = Start(1, c.wrapper);
    Subprocess& process = station.Process();
    // A message box of its own, answered at once when headless: the cause, then the fix.
    std::string cause = process.ReadLine(Subprocess::Stream::kErr, 5000).value_or("");
    cause += "\n" + process.ReadLine(Subprocess::Stream::kErr, 5000).value_or("");
    for (const std::string& part : c.cause) EXPECT_NE(cause.find(part), std::string::npos) << cause;
    std::string message = process.ReadLine(Subprocess::Stream::kErr, 5000).value_or("");
    message += "\n" + process.ReadLine(Subprocess::Stream::kErr, 5000).value_or("");
    EXPECT_EQ(message, kNoRedirectorText);

    EXPECT_EQ(station.WaitForExit(5000), c.status);
    EXPECT_EQ(process.Rest(Subprocess::Stream::kErr), "");
    Forget(1);
    if (c.no_address) RunIn(host, {"ip", "addr", "add", address, "brd", "+", "dev", "eth0"});
  }
}

// At boot a station may start before its interface has an address: with PELLORIN_ADDRESS_WAIT
// it waits for one, takes it up as its LANA as soon as it comes, and runs.
TEST_F(OneHost, AStationStartedBeforeItsAddressTakesItUpWhenItComes) {
  const std::string host = Lan().Host(1), address = AddressWithPrefix(host);
  RunIn(host, {"ip", "addr", "flush", "dev", "eth0"});
  MonitorProcess& station = Start(1, {"env", "PELLORIN_ADDRESS_WAIT=60"});
  Subprocess& process = station.Process();
  EXPECT_EQ(process.ReadLine(Subprocess::Stream::kErr, 5000).value_or(""),
            "pellorin: no network interface has an IPv4 broadcast address yet; waiting up to 60 s "
            "for one");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the address comes late
  RunIn(host, {"ip", "addr", "add", address, "brd", "+", "dev", "eth0"});
  const std::string ip = address.substr(0, address.find('/'));
  const std::string lana_line = process.ReadLine(Subprocess::Stream::kErr, 5000).value_or("");
  EXPECT_EQ(lana_line.rfind("pellorin: LANA 00 is eth0, address " + ip + ", broadcast ", 0), 0u)
      << lana_line;
  EXPECT_TRUE(station.WaitForRows(
      [](const std::vector<StationRow>& rows) {
        return rows.size() == 1 && rows[0].status == "Local";
      },
      kFullListMs))
      << DescribeRows(station.Rows());
  station.Signal(SIGTERM);
  EXPECT_EQ(station.WaitForExit(5000), 0);
}

class TwoHostsOnTwoNetworks : public MonitorLan {
 protected:
  void SetUp() override { BuildLan(2, true); }

  // On host `self`: host `other`'s row on LANA 01 has gone quiet while LANA 00 goes on.
  bool OnlySecondLanaSilent(int self, int other, int timeout_ms) {
    return Station(self).WaitForRows(
        [&](const std::vector<StationRow>& rows) {
          const StationRow* first = FindRow(rows, "00", NodeAddress(other, 0));
          const StationRow* second = FindRow(rows, "01", NodeAddress(other, 1));
          return first && second && first->status == "Active" && second->status == "Inactive";
        },
        timeout_ms);
  }

  bool SecondLanaActive(int self, int other, int timeout_ms) {
    return Station(self).WaitForRows(
        [&](const std::vector<StationRow>& rows) {
          const StationRow* second = FindRow(rows, "01", NodeAddress(other, 1));
          return second && second->status == "Active";
        },
        timeout_ms);
  }
};

TEST_F(TwoHostsOnTwoNetworks, InterfaceRemovedWhileRunningStopsOnlyItsLanaUntilItIsBack) {
  StartAll();
  ASSERT_GE(WaitForFullLists({1, 2}), 0);

  ASSERT_EQ(RunIn(Lan().Host(1), {"ip", "link", "del", "eth1"}), "");
  // A sweep marks both rows of the other station; its next datagram on LANA 00 revives one.
  EXPECT_TRUE(OnlySecondLanaSilent(1, 2, kInactiveMs + 1000)) << DescribeRows(Station(1).Rows());
  EXPECT_TRUE(OnlySecondLanaSilent(2, 1, kInactiveMs + 1000)) << DescribeRows(Station(2).Rows());
  EXPECT_EQ(Station(1).WaitForExit(0), -1) << "the monitor ended";

  // The interface comes back: a new link of the same name. Host 1 still announces the node
  // address its LANA had at start.
  const std::string sw = Lan().Switch(), host = Lan().Host(1);
  RunIn(sw, {"ip", "link", "add", "h1e1", "type", "veth", "peer", "name", "eth1", "netns", host});
  RunIn(sw, {"ip", "link", "set", "h1e1", "master", "br1", "up"});
  RunIn(host, {"ip", "addr", "add", "10.213.1.1/24", "brd", "+", "dev", "eth1"});
  RunIn(host, {"ip", "link", "set", "eth1", "up"});
  EXPECT_TRUE(SecondLanaActive(1, 2, kFullListMs)) << DescribeRows(Station(1).Rows());
  EXPECT_TRUE(SecondLanaActive(2, 1, kFullListMs)) << DescribeRows(Station(2).Rows());

  Station(1).Signal(SIGTERM);
  EXPECT_EQ(Station(1).WaitForExit(5000), 0);
  // Failures were quiet: standard error holds nothing but the station log, the census's and
  // the LANAs' interfaces: at start, then LANA 01's down and back with its address.
  std::istringstream said(Station(1).Process().Rest(Subprocess::Stream::kErr));
  std::vector<std::string> lana_lines;
  for (std::string line; std::getline(said, line);) {
    if (line.rfind("pellorin: LANA ", 0) == 0)
      lana_lines.push_back(line);
    else
      EXPECT_TRUE(line.rfind("station ", 0) == 0 || line.rfind("host ", 0) == 0) << line;
  }
  EXPECT_EQ(lana_lines,
            (std::vector<std::string>{
                "pellorin: LANA 00 is eth0, address 10.213.0.1, broadcast 10.213.0.255",
                "pellorin: LANA 01 is eth1, address 10.213.1.1, broadcast 10.213.1.255",
                "pellorin: LANA 01 is down: eth1 is down or has no IPv4 broadcast address",
                "pellorin: LANA 01 is eth1, address 10.213.1.1, broadcast 10.213.1.255"}));
}

}  // namespace
