#include "app/demo_hosts.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct DEMO_NAME {
  const char* text;
  UCHAR suffix;
  bool group;
};

struct DEMO_HOST {
  std::uint32_t address;
  std::vector<DEMO_NAME> names;
  bool announces;
  const char* comment;
  bool leaves;  // for a minute every three
};

const DEMO_HOST kHosts[] = {
    {0x0A000A0A,
     {{"FILESERVER", 0x00, false},
      {"FILESERVER", 0x20, false},
      {"WORKGROUP", 0x00, true},
      {"WORKGROUP", 0x1D, false},
      {"WORKGROUP", 0x1E, true}},
     true,
     "Shared files",
     false},
    {0x0A000A0B, {{"PRINTROOM", 0x00, false}, {"PRINTROOM", 0x20, false}}, false, "", false},
    {0x0A000A0C, {{"LAPTOP", 0x00, false}, {"WORKGROUP", 0x00, true}}, false, "", true},
};

constexpr std::uint32_t SERVER_TYPE = 0x00011003;  // workstation, server, master browser
constexpr int LEAVE_PERIOD = 180;                  // seconds
constexpr int LEAVE_AT = 90;                       // second of the period it leaves at

NetbiosName PaddedName(const DEMO_NAME& name) {
  NetbiosName padded;
  padded.fill(' ');
  const std::string text = name.text;
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 15), padded.begin());
  padded[15] = name.suffix;
  return padded;
}

}  // namespace

void HearDemoHosts(sim::SimNetbios& service, int segment, std::uint64_t started_ms, int second) {
  for (const DEMO_HOST& demo : kHosts) {
    const bool away = demo.leaves && second % LEAVE_PERIOD >= LEAVE_AT;
    const int heard_at = demo.leaves && away ? second - second % LEAVE_PERIOD + LEAVE_AT : second;
    NETBIOS_CENSUS_HOST host;
    host.address = demo.address;
    host.first_heard_ms = started_ms;
    host.last_heard_ms = started_ms + static_cast<std::uint64_t>(heard_at) * 1000;
    host.announced = demo.announces;
    host.server_type = demo.announces ? SERVER_TYPE : 0;
    host.comment = demo.comment;
    for (const DEMO_NAME& name : demo.names) {
      NETBIOS_CENSUS_NAME entry;
      entry.name = PaddedName(name);
      entry.group = name.group;
      entry.released = away;
      entry.heard_how = static_cast<std::uint8_t>(HEARD_REGISTRATION | HEARD_REFRESH |
                                                  (away ? HEARD_RELEASE : 0) |
                                                  (demo.announces ? HEARD_ANNOUNCEMENT : 0));
      entry.first_heard_ms = host.first_heard_ms;
      entry.last_heard_ms = host.last_heard_ms;
      host.names.push_back(entry);
    }
    service.SetOtherHost(segment, host);
  }
}
