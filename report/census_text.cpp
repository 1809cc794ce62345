#include "report/census_text.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/escaped_text.h"
#include "platform/hex_text.h"

namespace {

// How well a name tells which host it is; lower is better, none for a group name.
std::optional<int> OwnNameRank(const NETBIOS_CENSUS_NAME& entry) {
  const NETBIOS_NAME_KIND kind = CensusNameKind(entry);
  if (kind == NETBIOS_NAME_KIND::GROUP) return std::nullopt;
  const int suffix_rank = entry.name[15] == 0x00 ? 0 : entry.name[15] == 0x20 ? 1 : 2;
  return (kind == NETBIOS_NAME_KIND::UNIQUE ? 0 : 3) + suffix_rank;
}

}  // namespace

std::string CensusNameStem(const NetbiosName& name) {
  std::string_view stem(reinterpret_cast<const char*>(name.data()), name.size() - 1);
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  return EscapeText(stem);
}

std::string CensusNameText(const NetbiosName& name) {
  return CensusNameStem(name) + "<" + HexText({&name[15], 1}) + ">";
}

const NETBIOS_CENSUS_NAME* CensusOwnName(const NETBIOS_CENSUS_HOST& host) {
  const NETBIOS_CENSUS_NAME* best = nullptr;
  std::optional<int> best_rank;
  for (const NETBIOS_CENSUS_NAME& entry : host.names) {
    const auto rank = OwnNameRank(entry);
    if (rank && (!best_rank || *rank < *best_rank)) {
      best = &entry;
      best_rank = rank;
    }
  }
  return best;
}

std::string CensusHostName(const NETBIOS_CENSUS_HOST& host) {
  const NETBIOS_CENSUS_NAME* own = CensusOwnName(host);
  return own ? CensusNameStem(own->name) : "";
}

std::string CensusAddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF,
                address >> 8 & 0xFF, address & 0xFF);
  return text;
}
