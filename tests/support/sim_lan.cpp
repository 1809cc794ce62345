#include "tests/support/sim_lan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

NAME_BUFFER NameEntry(const NetbiosName& name, UCHAR number) {
  NAME_BUFFER entry{};
  WriteName(entry.name, name);
  entry.name_num = number;
  entry.name_flags = REGISTERED;
  return entry;
}

NetbiosName GroupName() { return NameFromBytes(MONITOR_GROUP_NAME); }

bool HasGroupName(const std::vector<NAME_BUFFER>& names) {
  return std::any_of(names.begin(), names.end(), [](const NAME_BUFFER& entry) {
    return NameFromBytes(entry.name) == GroupName();
  });
}

sim::NodeAddress NodeOf(sim::AdapterId id) {
  return {0x02, 0x00, 0x00, 0x00, static_cast<UCHAR>(id.station), id.lana};
}

std::string NodeText(sim::AdapterId id) {
  sim::NodeAddress a = NodeOf(id);
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

void AddStationAdapter(sim::SimNetbios& sim, sim::AdapterId id, int segment,
                       std::string_view name) {
  sim.AddAdapter(id, segment, NodeOf(id));
  sim.SetNames(id, {NameEntry(PaddedName(name))});
}

void SetFigures(sim::SimNetbios& sim, sim::AdapterId id, WORD minutes, DWORD frames, WORD errors) {
  ADAPTER_STATUS status = sim.Status(id);
  status.duration = minutes;
  status.xmit_success = frames;
  status.iframe_recv_err = errors;
  sim.SetStatus(id, status);
}

STATUS_DGRAM MakeDatagram(const NetbiosName& name, WORD minutes, UCHAR rate,
                          const sim::NodeAddress& node) {
  STATUS_DGRAM dgram{};
  WriteName(dgram.station_name, name);
  SetMinutesRunning(dgram, minutes);
  dgram.error_rate = rate;
  std::copy(node.begin(), node.end(), dgram.node_address);
  return dgram;
}

std::vector<UCHAR> BytesOf(const STATUS_DGRAM& dgram) {
  const auto* bytes = reinterpret_cast<const UCHAR*>(&dgram);
  return std::vector<UCHAR>(bytes, bytes + sizeof dgram);
}
