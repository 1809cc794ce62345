// Reading and writing a packet's fields in order, for the packets of both ports. The reader
// checks every read against the end itself: a read past the end yields zeros (a span, empty)
// and leaves the reader failed for good, so that a parser reads its fields in order and asks
// ok() before it trusts them. Multi-byte fields are in network order unless named Le.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_order.h"

namespace nbt {

class PacketReader {
 public:
  explicit PacketReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8() {
    const auto field = Take(1);
    return field.empty() ? 0 : field[0];
  }
  std::uint16_t U16() { return Read<2>(ReadBe16); }
  std::uint32_t U32() { return Read<4>(ReadBe32); }
  std::uint16_t U16Le() { return Read<2>(ReadLe16); }
  std::uint32_t U32Le() { return Read<4>(ReadLe32); }

  // The next `size` bytes; empty, and the reader failed, when fewer are left.
  std::span<const std::uint8_t> Take(std::size_t size) {
    if (failed_ || size > bytes_.size() - at_) {
      failed_ = true;
      return {};
    }
    const auto field = bytes_.subspan(at_, size);
    at_ += size;
    return field;
  }
  void Skip(std::size_t size) { Take(size); }

  // The bytes not read yet; empty once failed.
  std::span<const std::uint8_t> Rest() const {
    return failed_ ? std::span<const std::uint8_t>() : bytes_.subspan(at_);
  }
  bool ok() const { return !failed_; }
  // For a parser that finds a field it cannot take.
  void Fail() { failed_ = true; }

 private:
  template <std::size_t kSize, typename Value>
  Value Read(Value (*from_bytes)(std::span<const std::uint8_t, kSize>)) {
    const auto field = Take(kSize);
    return field.empty() ? 0 : from_bytes(field.template first<kSize>());
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Appends a packet's fields in order.
class PacketWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) { WriteBe16(Grow<2>(), value); }
  void U32(std::uint32_t value) { WriteBe32(Grow<4>(), value); }
  void Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  template <std::size_t kSize>
  std::span<std::uint8_t, kSize> Grow() {
    bytes_.resize(bytes_.size() + kSize);
    return std::span(bytes_).template last<kSize>();
  }

  std::vector<std::uint8_t> bytes_;
};

}  // namespace nbt
