// The first-level encoding every name of both ports goes through: any byte value round-trips,
// and a name that is malformed or runs past the bytes given is refused without reading past
// them.
#include "platform/netbios/nbt/first_level_name.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace nbt {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encoded(const NetbiosName& name) {
  std::array<std::uint8_t, kEncodedNameSize> encoded;
  EncodeFirstLevelName(name, encoded);
  return {encoded.begin(), encoded.end()};
}

TEST(FirstLevelName, NamesWithAnyByteValueRoundTrip) {
  NetbiosName name;
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<UCHAR>(i * 17 + 0x0F);
  const auto decoded = DecodeFirstLevelName(Encoded(name));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->name, name);
  EXPECT_EQ(decoded->length, kEncodedNameSize);
  EXPECT_FALSE(decoded->has_scope);
}

TEST(FirstLevelName, ScopeLabelsAreCountedAndMalformedNamesRefused) {
  const NetbiosName name = {'F', 'R', 'E', 'D'};
  Bytes scoped = Encoded(name);
  scoped.pop_back();
  scoped.insert(scoped.end(), {3, 'l', 'a', 'n', 2, 'i', 'o', 0, 0xEE});
  const auto decoded = DecodeFirstLevelName(scoped);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->has_scope);
  EXPECT_EQ(decoded->length, kEncodedNameSize + 7) << "up to the zero label, no further";

  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  const std::vector<Case> cases = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"length byte other than 32", [](Bytes& b) { b[0] = 0x21; }},
      {"a compression pointer", [](Bytes& b) { b[0] = 0xC0; }},
      {"letter above P", [](Bytes& b) { b[5] = 'Q'; }},
      {"letter below A", [](Bytes& b) { b[6] = '@'; }},
      {"ends before the terminating zero", [](Bytes& b) { b.pop_back(); }},
      {"a scope label that is a pointer", [](Bytes& b) { b.back() = 0xC0; }},
      {"a scope label past the end",
       [](Bytes& b) {
         b.back() = 10;
         b.insert(b.end(), {'a', 'b'});
       }},
      {"longer than 255 bytes",
       [](Bytes& b) {
         b.pop_back();
         for (int i = 0; i < 4; ++i) {
           b.push_back(60);
           b.insert(b.end(), 60, 'x');
         }
         b.push_back(0);
       }},
  };
  for (const Case& c : cases) {
    Bytes bytes = Encoded(name);
    c.change(bytes);
    EXPECT_FALSE(DecodeFirstLevelName(bytes)) << c.what;
  }
  // A letter outside 'A'..'P' in any of the 32 places, just beside the range or far from it.
  for (std::size_t at = 1; at < kEncodedNameSize - 1; ++at) {
    for (const int letter : {int{'@'}, int{'Q'}, int{'a'}, 0x00, 0xFF}) {
      Bytes bytes = Encoded(name);
      bytes[at] = static_cast<std::uint8_t>(letter);
      EXPECT_FALSE(DecodeFirstLevelName(bytes)) << "letter " << letter << " at " << at;
    }
  }
}

}  // namespace
}  // namespace nbt
