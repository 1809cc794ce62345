// Where the endpoint listens, as an administrator writes it, and what it says when it cannot.
#include "platform/web/listen_address.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

TEST(ListenAddress, ParsesTheFormsExportersTake) {
  struct Case {
    std::string text;
    bool good;
    std::string host;
    uint16_t port;
    std::string fault;  // a fragment of the message when it is refused
  } cases[] = {
      {"10.77.0.1:9138", true, "10.77.0.1", 9138, ""},
      {"[::1]:9138", true, "::1", 9138, ""},
      {":9138", true, "", 9138, ""},
      {"127.0.0.1:0", true, "127.0.0.1", 0, ""},
      {"9138", false, "", 0, "no port"},
      {"10.77.0.1:", false, "", 0, "not a number"},
      {"10.77.0.1:65536", false, "", 0, "not a number"},
      {"10.77.0.1:-1", false, "", 0, "not a number"},
      {"10.77.0.1:99999999999999999999", false, "", 0, "not a number"},
      {"::1:9138", false, "", 0, "brackets"},
      {"[10.0.0.1]:9138", false, "", 0, "not an IPv6 address"},
      {"station.example:9138", false, "", 0, "not an IPv4 address"},
      {"0.0.0.0:9138", true, "0.0.0.0", 9138, ""},
  };
  for (const Case& c : cases) {
    web::ListenAddress address;
    std::string error;
    EXPECT_EQ(web::ParseListenAddress(c.text, &address, &error), c.good) << c.text;
    if (c.good) {
      EXPECT_EQ(address.host, c.host) << c.text;
      EXPECT_EQ(address.port, c.port) << c.text;
      EXPECT_EQ(web::ListenAddressText(address), c.text);
    } else {
      EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << ": " << error;
    }
  }
}

TEST(ListenAddress, EveryAddressTakesIPv4AndIPv6Clients) {
  std::string error;
  const int fd = web::OpenListenSocket({"", 0}, &error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_NE(web::BoundPort(fd), 0);
  close(fd);
}

// A port in use names this very process as its holder; an address the machine does not have
// says so.
TEST(ListenAddress, FailuresSayWhatIsWrong) {
  std::string error;
  const int held = web::OpenListenSocket({"127.0.0.1", 0}, &error);
  ASSERT_GE(held, 0) << error;
  const uint16_t port = web::BoundPort(held);
  EXPECT_EQ(web::OpenListenSocket({"127.0.0.1", port}, &error), -1);
  EXPECT_NE(error.find("TCP 127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
  EXPECT_NE(error.find("in use by "), std::string::npos) << error;
  EXPECT_NE(error.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << error;
  close(held);

  EXPECT_EQ(web::OpenListenSocket({"192.0.2.77", 9138}, &error), -1);
  EXPECT_NE(error.find("192.0.2.77 is not an address of this machine"), std::string::npos) << error;
}

// A socket this process shares with another (one inherits it from the other) is named by the
// other process: a program started with its starter's socket open must not name itself.
TEST(ListenAddress, APortHeldAlsoByAnotherProcessNamesTheOther) {
  std::string error;
  const int held = web::OpenListenSocket({"127.0.0.1", 0}, &error);
  ASSERT_GE(held, 0) << error;
  const uint16_t port = web::BoundPort(held);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {  // holds the socket it inherited until it is killed
    pause();
    _exit(0);
  }
  EXPECT_EQ(web::OpenListenSocket({"127.0.0.1", port}, &error), -1);
  EXPECT_NE(error.find("(pid " + std::to_string(other) + ")"), std::string::npos) << error;
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  close(held);
}

}  // namespace
