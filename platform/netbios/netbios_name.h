// A NetBIOS name: exactly 16 bytes, no terminator, as it travels and as the control blocks,
// name entries and status datagrams hold it. One type for every service.
#pragma once

#include <algorithm>
#include <array>

#include "platform/netbios/nb30.h"

using NetbiosName = std::array<UCHAR, NCBNAMSZ>;

// The name in the 16 bytes at `bytes`: a name field of a record, or a name kept as bytes.
inline NetbiosName NameFromBytes(const UCHAR* bytes) {
  NetbiosName name;
  std::copy_n(bytes, name.size(), name.begin());
  return name;
}

// Writes the name into a 16-byte name field of a record.
inline void WriteName(UCHAR (&field)[NCBNAMSZ], const NetbiosName& name) {
  std::copy(name.begin(), name.end(), field);
}
