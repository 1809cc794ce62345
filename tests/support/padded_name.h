// A NetBIOS name as hosts write theirs: up to 15 bytes of text padded with spaces, then the
// suffix byte (2, the redirector's, unless told).
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/netbios/netbios_name.h"

inline NetbiosName PaddedName(std::string_view text, UCHAR suffix = 0x02) {
  NetbiosName name;
  name.fill(' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 15), name.begin());
  name[15] = suffix;
  return name;
}

// Up to 16 bytes of text padded with spaces to all 16, the suffix byte among them.
inline NetbiosName SpacePaddedName(std::string_view text) {
  NetbiosName name;
  name.fill(' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 16), name.begin());
  return name;
}
