// The reader and writer every packet goes through: fields in either byte order, and a reader
// that fails by itself at the end of its bytes, for good, without reading past them.
#include "platform/netbios/nbt/packet_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbt {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PacketBytes, ReadsWhatTheWriterWroteInBothOrders) {
  PacketWriter out;
  out.U8(0x01);
  out.U16(0x0203);
  out.U32(0x04050607);
  const Bytes little = {0x09, 0x08, 0x0D, 0x0C, 0x0B, 0x0A};
  out.Bytes(little);
  const Bytes bytes = out.Take();
  EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 9, 8, 0x0D, 0x0C, 0x0B, 0x0A}));

  PacketReader in(bytes);
  EXPECT_EQ(in.U8(), 0x01);
  EXPECT_EQ(in.U16(), 0x0203);
  EXPECT_EQ(in.U32(), 0x04050607u);
  EXPECT_EQ(in.U16Le(), 0x0809);
  EXPECT_EQ(in.U32Le(), 0x0A0B0C0Du);
  EXPECT_TRUE(in.ok());
  EXPECT_TRUE(in.Rest().empty());
}

TEST(PacketBytes, AReadPastTheEndFailsForGood) {
  const Bytes bytes = {0xAA, 0xBB, 0xCC};
  // Each kind of read, one byte short: zero (or nothing), and the reader failed.
  struct Case {
    const char* what;
    std::size_t before;  // bytes read first
    std::uint32_t (*read)(PacketReader&);
  };
  const Case cases[] = {
      {"U8 at the end", 3, [](PacketReader& in) -> std::uint32_t { return in.U8(); }},
      {"U16 over the end", 2, [](PacketReader& in) -> std::uint32_t { return in.U16(); }},
      {"U16Le over the end", 2, [](PacketReader& in) -> std::uint32_t { return in.U16Le(); }},
      {"U32 over the end", 0, [](PacketReader& in) -> std::uint32_t { return in.U32(); }},
      {"U32Le over the end", 0, [](PacketReader& in) -> std::uint32_t { return in.U32Le(); }},
      {"Take over the end", 1,
       [](PacketReader& in) -> std::uint32_t { return in.Take(3).empty() ? 0 : 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacketReader in(bytes);
    in.Skip(c.before);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(c.read(in), 0u);
    EXPECT_FALSE(in.ok());
    // A later read that would fit what was left still fails: the fields after a missing one
    // are not where the parser thinks.
    EXPECT_EQ(in.U8(), 0);
    EXPECT_TRUE(in.Take(0).empty());
    EXPECT_TRUE(in.Rest().empty());
    EXPECT_FALSE(in.ok());
  }
  PacketReader huge(bytes);
  huge.Skip(1);
  EXPECT_TRUE(huge.Take(SIZE_MAX).empty()) << "a length that would wrap the offset";
  EXPECT_FALSE(huge.ok());
}

}  // namespace
}  // namespace nbt
