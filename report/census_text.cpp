#include "report/census_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/ui/snapshot.h"

namespace {

std::string EscapedStem(const NetbiosName& name) {
  std::string_view stem(reinterpret_cast<const char*>(name.data()), name.size() - 1);
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  return ui::EscapeSnapshotText(stem);
}

}  // namespace

std::string CensusNameText(const NetbiosName& name) {
  char suffix[5];
  std::snprintf(suffix, sizeof suffix, "<%02X>", name[15]);
  return EscapedStem(name) + suffix;
}

std::string CensusHostName(const NETBIOS_CENSUS_HOST& host) {
  if (host.names.empty()) return "";
  const auto own = std::find_if(host.names.begin(), host.names.end(), [](const auto& entry) {
    return !entry.group && entry.name[15] == 0x00;
  });
  return EscapedStem((own != host.names.end() ? *own : host.names.front()).name);
}

std::string CensusAddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF,
                address >> 8 & 0xFF, address & 0xFF);
  return text;
}

std::string LanaText(std::uint8_t lana_num) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", lana_num);
  return text;
}
