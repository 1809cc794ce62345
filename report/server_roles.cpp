#include "report/server_roles.h"

#include <cstdio>
#include <utility>

namespace {

constexpr std::pair<std::uint32_t, const char*> ROLES[] = {
    {0x00000001, "workstation"},
    {0x00000002, "server"},
    {0x00000004, "sql server"},
    {0x00000008, "domain controller"},
    {0x00000010, "backup domain controller"},
    {0x00000020, "time source"},
    {0x00000040, "apple file server"},
    {0x00000080, "novell server"},
    {0x00000100, "domain member"},
    {0x00000200, "print server"},
    {0x00000400, "dial-in server"},
    {0x00000800, "unix server"},
    {0x00001000, "nt workstation"},
    {0x00002000, "wfw"},
    {0x00004000, "mfpn server"},
    {0x00008000, "nt server"},
    {0x00010000, "potential browser"},
    {0x00020000, "backup browser"},
    {0x00040000, "master browser"},
    {0x00080000, "domain master browser"},
    {0x00100000, "osf server"},
    {0x00200000, "vms server"},
    {0x00400000, "windows"},
    {0x00800000, "dfs server"},
    {0x01000000, "cluster"},
    {0x02000000, "terminal server"},
    {0x04000000, "cluster virtual server"},
    {0x10000000, "dce server"},
    {0x20000000, "alternate transport"},
    {0x40000000, "local list only"},
    {0x80000000, "domain enumeration"},
};

}  // namespace

std::string ServerRolesText(std::uint32_t server_type, const std::string& separator) {
  std::string text;
  for (std::uint32_t bit = 1; bit; bit <<= 1) {
    if (!(server_type & bit)) continue;
    std::string role;
    for (const auto& [known, name] : ROLES)
      if (known == bit) role = name;
    if (role.empty()) {
      char hex[11];
      std::snprintf(hex, sizeof hex, "0x%08X", bit);
      role = hex;
    }
    text += (text.empty() ? "" : separator) + role;
  }
  return text;
}
