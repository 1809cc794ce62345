// A LANA number as every line, label and cell shows it: two upper-case hex digits ("00", "0A").
// One form for the service's log, the census, the metrics and the station list.
#pragma once

#include <string>

#include "platform/hex_text.h"
#include "platform/netbios/nb30.h"

inline std::string LanaText(UCHAR lana_num) { return HexText({&lana_num, 1}); }
