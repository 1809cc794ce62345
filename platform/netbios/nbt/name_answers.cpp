#include "platform/netbios/nbt/name_answers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace nbt {
namespace {

bool IsGroup(const NameEntry& entry) { return entry.flags & GROUP_NAME; }

// The names the station holds on the wire: the LANA's table and, as NetBIOS nodes do, the
// computer name as its workstation name (suffix 0x00, unique), by which tools that scan a
// subnet list a node.
std::vector<NameEntry> HeldNames(const NameTable& names) {
  std::vector<NameEntry> held = {names.redirector};
  held.push_back({names.redirector.name, 0, REGISTERED});
  held.back().name[NCBNAMSZ - 1] = 0x00;
  held.insert(held.end(), names.added.begin(), names.added.end());
  return held;
}

// Tools on the LAN upper-case the names they ask for: a name is matched without regard to the
// case of its letters, its last byte (the suffix) exactly.
bool SameName(const NetbiosName& a, const NetbiosName& b) {
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    if (std::toupper(a[i]) != std::toupper(b[i])) return false;
  return a.back() == b.back();
}

const NameEntry* Find(const std::vector<NameEntry>& held, const NetbiosName& name) {
  const auto found = std::find_if(
      held.begin(), held.end(), [&](const NameEntry& entry) { return SameName(entry.name, name); });
  return found == held.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AnswerNameRequest(const NamePacket& request,
                                                           const NameTable& names,
                                                           const InterfaceInfo& link) {
  if (request.response) return std::nullopt;
  const std::uint32_t address = ntohl(link.address.s_addr);
  const std::vector<NameEntry> table = HeldNames(names);
  const NameEntry* held = Find(table, request.name);
  if (request.opcode == NameOpcode::kQuery && request.type == kTypeNb && held)
    return BuildPositiveQueryResponse(request, IsGroup(*held), address);
  if (request.opcode == NameOpcode::kQuery && request.type == kTypeNbstat &&
      (held || request.name == kWildcardName)) {
    std::vector<StatusName> status;
    for (const NameEntry& entry : table) status.push_back({entry.name, IsGroup(entry)});
    return BuildNodeStatusResponse(request, status, link.hardware);
  }
  if (request.opcode == NameOpcode::kRegistration && request.type == kTypeNb && held &&
      !IsGroup(*held))
    return BuildNegativeRegistrationResponse(request.transaction_id, request.name, address);
  return std::nullopt;
}

}  // namespace nbt
