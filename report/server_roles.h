// What a host's browser announcement says it is: the bits of its server type as named roles
// ("workstation", "server", "domain controller", "master browser", ...), in the order of the
// bits, lowest first.
#pragma once

#include <cstdint>
#include <string>

// The roles joined by `separator`; empty for a type with no bit set. A bit without a name is
// written as its hex value, so that nothing a host announces is lost.
std::string ServerRolesText(std::uint32_t server_type, const std::string& separator);
