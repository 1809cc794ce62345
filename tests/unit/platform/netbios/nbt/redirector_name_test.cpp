/*
 * Checks how the redirector's 16-byte name is built from a computer name: upper-cased, cut to 15
 * characters, space-padded and ended with byte 0x02. Also checks how the computer name is chosen:
 * the environment value when it is non-empty, else the host name up to its first dot.
 */
#include "platform/netbios/nbt/redirector_name.h"

#include <gtest/gtest.h>

namespace nbt {
namespace {

std::string AsText(const NetbiosName& name) { return std::string(name.begin(), name.end()); }

TEST(RedirectorName, UpperCasesCutsAndPadsTheComputerName) {
  struct Case {
    const char* computer;
    std::string expected;
  };
  // The empty computer name still gives 15 spaces and the final byte.
  const Case cases[] = {
      {"ws7", std::string("WS7            \x02", 16)},
      {"Alpha-Station-Long-Name", std::string("ALPHA-STATION-L\x02", 16)},
      {"exactly15chars_", std::string("EXACTLY15CHARS_\x02", 16)},
      {"", std::string("               \x02", 16)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AsText(RedirectorName(c.computer)), c.expected) << c.computer;
}

TEST(RedirectorName, ComputerNameComesFromTheEnvironmentElseTheHostName) {
  EXPECT_EQ(ChooseComputerName("station9", "host.example.org"), "station9");
  EXPECT_EQ(ChooseComputerName(nullptr, "host.example.org"), "host");
  EXPECT_EQ(ChooseComputerName("", "plainhost"), "plainhost");
}

}  // namespace
}  // namespace nbt
