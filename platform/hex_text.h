// Bytes as upper-case hex digits, two a byte ("0A", "02608C1A2B3C"): the one form in which the
// logs, labels, cells and escapes show LANA numbers, node addresses and bytes.
#pragma once

#include <span>
#include <string>

inline std::string HexText(std::span<const unsigned char> bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * bytes.size());
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}
