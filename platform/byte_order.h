// 16- and 32-bit integers as bytes in either order: big-endian (network order) for the fields of
// NetBIOS packets, little-endian for the SMB fields of browser announcements and the status
// datagram. Shared by the program and the platform. The fixed-size spans carry the field's
// width, so a field can only be read or written whole.
#pragma once

#include <cstdint>
#include <span>

inline std::uint16_t ReadBe16(std::span<const std::uint8_t, 2> bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

inline std::uint32_t ReadBe32(std::span<const std::uint8_t, 4> bytes) {
  return static_cast<std::uint32_t>(ReadBe16(bytes.first<2>())) << 16 | ReadBe16(bytes.last<2>());
}

inline std::uint16_t ReadLe16(std::span<const std::uint8_t, 2> bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t ReadLe32(std::span<const std::uint8_t, 4> bytes) {
  return ReadLe16(bytes.first<2>()) | static_cast<std::uint32_t>(ReadLe16(bytes.last<2>())) << 16;
}

inline void WriteBe16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value >> 8);
  bytes[1] = static_cast<std::uint8_t>(value);
}

inline void WriteBe32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
  WriteBe16(bytes.first<2>(), static_cast<std::uint16_t>(value >> 16));
  WriteBe16(bytes.last<2>(), static_cast<std::uint16_t>(value));
}

inline void WriteLe16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
