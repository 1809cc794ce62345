// Hex text: two upper-case digits a byte, in order, for every byte value.
#include "platform/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HexText, TableOfBytes) {
  struct Case {
    std::vector<unsigned char> in;
    std::string out;
  } cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0x0A}, "0A"},
      {{0xF0}, "F0"},
      {{0xFF}, "FF"},
      {{0x02, 0x60, 0x8C, 0x1A, 0x2B, 0x3C}, "02608C1A2B3C"},  // a node address, as listed
  };
  for (const Case& c : cases) EXPECT_EQ(HexText(c.in), c.out) << c.out;
}

}  // namespace
