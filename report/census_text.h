// The census of the LAN's other NetBIOS hosts (host_census.h) as a user reads it, in the log
// and the metrics alike.
#pragma once

#include <cstdint>
#include <string>

#include "platform/netbios/host_census.h"

// "NAME<XX>": the first 15 bytes with trailing spaces cut, escaped as station names are (bytes
// outside printable ASCII and the backslash), so that a name from the LAN cannot forge a line;
// then the suffix in hex.
std::string CensusNameText(const NetbiosName& name);

// The host's own name, never a group name it is heard with: of its unique names the workstation
// name (suffix 00) first, then the server name (20), then any other, the first heard of each;
// failing those, a name of unknown kind in the same order (a datagram's source name: a host's
// announcements come from its own name); else empty. The first 15 bytes, escaped as in
// CensusNameText, without the suffix.
const NETBIOS_CENSUS_NAME* CensusOwnName(const NETBIOS_CENSUS_HOST& host);
std::string CensusHostName(const NETBIOS_CENSUS_HOST& host);

// The name's first 15 bytes, trailing spaces cut, escaped as in CensusNameText.
std::string CensusNameStem(const NetbiosName& name);

// "A.B.C.D".
std::string CensusAddressText(std::uint32_t address);
