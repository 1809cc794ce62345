// A LANA number as every line, label and cell shows it: two upper-case hex digits ("00", "0A").
// One form for the service's log, the census, the metrics and the station list.
#pragma once

#include <string>

#include "platform/netbios/nb30.h"

inline std::string LanaText(UCHAR lana_num) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[lana_num >> 4], kDigits[lana_num & 0xF]};
}
