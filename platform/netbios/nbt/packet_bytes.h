// The one big-endian (network order) read and write of 16- and 32-bit fields that every packet
// of both ports uses, and the little-endian reads of the SMB fields that browser announcements
// carry in a datagram's user data. The caller has checked that the field lies within the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nbt {

inline std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

inline std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Read16(bytes, at)) << 16 | Read16(bytes, at + 2);
}

inline std::uint16_t Read16Le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t Read32Le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Read16Le(bytes, at)) |
         static_cast<std::uint32_t>(Read16Le(bytes, at + 2)) << 16;
}

inline void Write16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

inline void Write32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  Write16(bytes, at, static_cast<std::uint16_t>(value >> 16));
  Write16(bytes, at + 2, static_cast<std::uint16_t>(value));
}

}  // namespace nbt
