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

// The host's own name: the first 15 bytes of its first unique name with suffix 00 heard, else
// of its first name; escaped as in CensusNameText, without the suffix.
std::string CensusHostName(const NETBIOS_CENSUS_HOST& host);

// "A.B.C.D".
std::string CensusAddressText(std::uint32_t address);

// "00": the LANA number as the station list writes it.
std::string LanaText(std::uint8_t lana_num);
