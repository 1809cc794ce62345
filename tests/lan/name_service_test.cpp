// The name service on UDP 137 as the NetBIOS tools people already run see it (Samba's
// nmblookup, nbtscan), as tshark decodes it, and against a host that holds the group name as
// a unique name of its own.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/monitor_lan.h"
#include "tests/support/rfc1002_datagram.h"

namespace {

constexpr char kGroupQuery[] = "BrumwickPELLORI#4e";

// "AABBCCDDEEFF" -> "AA-BB-CC-DD-EE-FF", as nmblookup writes a MAC address.
std::string DashedMac(const std::string& node) {
  std::string text;
  for (std::size_t i = 0; i < node.size(); i += 2) text += (i ? "-" : "") + node.substr(i, 2);
  return text;
}

bool HasLineWith(const std::string& text, const std::vector<std::string>& parts) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    bool all = true;
    for (const std::string& part : parts) all &= line.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

class NameService : public MonitorLan {
 protected:
  void SetUp() override {
    for (const char* tool : {"nmblookup", "nbtscan"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    BuildLan(3, false);
  }
};

TEST_F(NameService, PeerToolsSeeEveryStationAndTheGroupIsACensus) {
  StartAll();
  ASSERT_GE(WaitForFullLists({1, 2, 3}), 0);

  // Node status of one station: its name, the group name and its MAC.
  const std::string status = RunIn(Lan().Host(2), {"nmblookup", "-A", "10.213.0.1"});
  EXPECT_TRUE(HasLineWith(status, {"BrumwickPELLORI <4e> - <GROUP>", "<ACTIVE>"})) << status;
  EXPECT_TRUE(HasLineWith(status, {"HOST1 ", "<02>", "<ACTIVE>"})) << status;
  EXPECT_TRUE(HasLineWith(status, {"MAC Address = " + DashedMac(NodeAddress(1, 0))})) << status;

  // A scan of the subnet lists every station by name.
  const std::string scan = RunIn(Lan().Host(3), {"nbtscan", "10.213.0.0/24"});
  for (int host = 1; host <= Hosts(); ++host)
    EXPECT_TRUE(HasLineWith(
        scan, {"10.213.0." + std::to_string(host) + " ", "HOST" + std::to_string(host) + " "}))
        << scan;

  // One broadcast query of the group name: every station answers.
  const std::string census = RunIn(Lan().Host(1), {"nmblookup", "-B", "10.213.0.255", kGroupQuery});
  for (int host = 1; host <= Hosts(); ++host)
    EXPECT_TRUE(HasLineWith(census, {"10.213.0." + std::to_string(host) + " BrumwickPELLORI<4e>"}))
        << census;
}

// Registration three times 250 ms apart, answers to the tools, and a release when a station
// stops: all decoded by tshark, none marked malformed.
TEST_F(NameService, TsharkDecodesEveryNameServicePacket) {
  if (!OnPath("tshark")) GTEST_SKIP() << "tshark is not installed";
  std::vector<std::string> argv = {"ip", "netns",  "exec",   Lan().Switch(), "tshark",
                                   "-i", "br0",    "-f",     "udp port 137", "-l",
                                   "-n", "-T",     "fields", "-E",           "separator=|",
                                   "-e", "ip.src", "-e",     "_ws.col.Info"};
  Subprocess tshark(argv);
  bool capturing = false;
  while (auto line = tshark.ReadLine(Subprocess::Stream::kErr, 20000))
    if ((capturing = line->find("Capturing on") != std::string::npos)) break;
  ASSERT_TRUE(capturing) << "tshark did not start";
  // It says so a moment before its capture takes the first packet.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  StartAll({1, 2});
  ASSERT_TRUE(Station(1).WaitForRows([](const auto& rows) { return rows.size() == 2; }, 5000));
  RunIn(Lan().Host(3), {"nmblookup", "-A", "10.213.0.1"});
  RunIn(Lan().Host(3), {"nmblookup", "-B", "10.213.0.255", kGroupQuery});
  for (int host : {1, 2}) {
    Station(host).Signal(SIGTERM);
    EXPECT_EQ(Station(host).WaitForExit(5000), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tshark.Signal(SIGINT);
  ASSERT_EQ(tshark.CloseAndWait(10000), 0);

  const std::string capture = tshark.Rest(Subprocess::Stream::kOut);
  EXPECT_EQ(capture.find("Malformed"), std::string::npos) << capture;
  for (const std::string host : {"10.213.0.1", "10.213.0.2"}) {
    int registrations = 0, releases = 0;
    std::istringstream lines(capture);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(host + "|", 0) != 0) continue;
      registrations += line.find("|Registration NB") != std::string::npos &&
                       line.find("BrumwickPELLORI<4e>") != std::string::npos;
      releases += line.find("|Release NB") != std::string::npos &&
                  line.find("BrumwickPELLORI<4e>") != std::string::npos;
    }
    EXPECT_EQ(registrations, 3) << host << "\n" << capture;
    EXPECT_EQ(releases, 1) << host << "\n" << capture;
  }
  EXPECT_TRUE(HasLineWith(capture, {"10.213.0.1|", "Name query response NBSTAT"})) << capture;
  EXPECT_TRUE(HasLineWith(capture, {"10.213.0.2|", "Name query response NB"})) << capture;
}

// A host that holds the group name as a unique name refuses the registration: the station
// says the group name could not be added, then that it has no adapter, and ends headless with
// the status of a refused name.
TEST_F(NameService, GroupNameHeldAsUniqueElsewhereIsRefusedAndTheStationEnds) {
  Subprocess defender({"ip", "netns", "exec", Lan().Host(2), UDP_PEER, "reply", "137",
                       EncodedNameHex("BrumwickPELLORIN"),
                       NegativeRegistrationResponseHex("BrumwickPELLORIN", 0x0AD50002)});
  ASSERT_EQ(defender.ReadLine(Subprocess::Stream::kOut, 5000).value_or(""), "replying");
  MonitorProcess& station = Start(1);
  Subprocess& process = station.Process();
  EXPECT_EQ(process.ReadLine(Subprocess::Stream::kErr, 5000).value_or(""),
            "pellorin: LANA 00 is eth0, address 10.213.0.1, broadcast 10.213.0.255");
  EXPECT_EQ(process.ReadLine(Subprocess::Stream::kErr, 5000).value_or(""),
            "Network error.  Unable to add NetBIOS groupname.");
  EXPECT_EQ(process.ReadLine(Subprocess::Stream::kErr, 5000).value_or(""),
            "No Holmsgard Redirector name is found in this machine.");
  EXPECT_EQ(station.WaitForExit(5000), 6);
  // Nothing of the group on the wire from it: a census finds no station.
  const std::string census = RunIn(Lan().Host(3), {"nmblookup", "-B", "10.213.0.255", kGroupQuery});
  EXPECT_FALSE(HasLineWith(census, {"10.213.0.1 "})) << census;
}

// Samba's nmbd on the same host shares both ports: broadcasts reach both, each answers for
// its own names, and the stations still list each other. A unicast status query reaches the
// one bound to the interface's own address: nmbd.
TEST_F(NameService, SharesBothPortsWithNmbdOnTheSameHost) {
  if (!OnPath("nmbd")) GTEST_SKIP() << "nmbd is not installed (Debian package samba)";
  char pattern[] = "/tmp/pellorin-nmbd-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    std::ofstream conf(dir + "/smb.conf");
    conf << "[global]\nnetbios name = SAMBAHOST\nworkgroup = TESTGROUP\ninterfaces = eth0\n";
    for (const char* what :
         {"lock directory", "state directory", "cache directory", "pid directory", "private dir"})
      conf << what << " = " << dir << "\n";
    conf << "log file = " << dir << "/log\n";
  }
  {
    Subprocess nmbd({"ip", "netns", "exec", Lan().Host(1), "nmbd", "-F", "--no-process-group", "-s",
                     dir + "/smb.conf"});
    std::this_thread::sleep_for(std::chrono::seconds(2));  // nmbd claims its names first
    StartAll({1, 2});
    for (int host : {1, 2})
      ASSERT_TRUE(Station(host).WaitForRows(
          [](const auto& rows) {
            return rows.size() == 2 && std::all_of(rows.begin(), rows.end(), [](const auto& r) {
                     return r.status == "Local" || r.status == "Active";
                   });
          },
          5000))
          << DescribeRows(Station(host).Rows());
    const std::string census =
        RunIn(Lan().Host(3), {"nmblookup", "-B", "10.213.0.255", kGroupQuery});
    for (int host : {1, 2})
      EXPECT_TRUE(HasLineWith(census, {"10.213.0." + std::to_string(host) + " "})) << census;
    const std::string samba =
        RunIn(Lan().Host(3), {"nmblookup", "-B", "10.213.0.255", "SAMBAHOST"});
    EXPECT_TRUE(HasLineWith(samba, {"10.213.0.1 SAMBAHOST<00>"})) << samba;
    const std::string station =
        RunIn(Lan().Host(3), {"nmblookup", "-B", "10.213.0.255", "HOST1#02"});
    EXPECT_TRUE(HasLineWith(station, {"10.213.0.1 HOST1<02>"})) << station;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
