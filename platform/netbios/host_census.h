// What a NetBIOS service heard of the LAN's hosts, Pellorin stations or not, from the packets
// that reach it anyway: the names each host registered, refreshed, released, answered for or
// sent datagrams from, and what a host's browser announcement said of it. Plain records, read
// as a whole from any thread (NetbiosService::Census). Times are milliseconds of the steady
// clock (CensusNowMs), so that a reader can tell how long ago each was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/netbios/netbios_name.h"

// How a name was heard, as bits: a host may be heard in several ways.
enum NETBIOS_HEARD_HOW : std::uint8_t {
  HEARD_REGISTRATION = 0x01,  // name registration request on 137
  HEARD_REFRESH = 0x02,       // name refresh request on 137
  HEARD_RELEASE = 0x04,       // name release request on 137
  HEARD_ANSWER = 0x08,        // positive answer on 137
  HEARD_DATAGRAM = 0x10,      // source name of a datagram on 138
  HEARD_ANNOUNCEMENT = 0x20,  // a browser announcement on 138
  HEARD_STATUS = 0x40,        // listed in a node status answer on 137, asked for on start
};

struct NETBIOS_CENSUS_NAME {
  NetbiosName name{};  // 16 bytes as heard, the suffix last
  bool group = false;
  bool released = false;       // released since it was last heard otherwise
  std::uint8_t heard_how = 0;  // NETBIOS_HEARD_HOW bits
  std::uint64_t first_heard_ms = 0, last_heard_ms = 0;
};

struct NETBIOS_CENSUS_HOST {
  std::uint8_t lana_num = 0;
  std::uint32_t address = 0;  // IPv4, host byte order
  std::uint64_t first_heard_ms = 0, last_heard_ms = 0;
  bool announced = false;                  // a host or local master announcement was heard
  std::uint32_t server_type = 0;           // as the last announcement gave it
  std::string comment;                     // as the last announcement gave it, bytes as sent
  std::vector<NETBIOS_CENSUS_NAME> names;  // in the order first heard
};

// Every host of the census, by LANA, then in the order first heard.
using NETBIOS_CENSUS = std::vector<NETBIOS_CENSUS_HOST>;

// A host whose every name it heard has been released.
bool IsHostReleased(const NETBIOS_CENSUS_HOST& host);

// What a name is known to be. A datagram's source name does not tell: a name heard only that
// way is of unknown kind.
enum class NETBIOS_NAME_KIND { UNIQUE, GROUP, UNKNOWN };
NETBIOS_NAME_KIND CensusNameKind(const NETBIOS_CENSUS_NAME& name);

// How much a census keeps: hosts per LANA, names per host.
constexpr std::size_t NETBIOS_CENSUS_MAX_HOSTS = 256;
constexpr std::size_t NETBIOS_CENSUS_MAX_NAMES = 32;
constexpr std::size_t NETBIOS_CENSUS_MAX_COMMENT = 43;  // as a browser announcement carries it

// The steady clock in milliseconds, as the census records its times.
std::uint64_t CensusNowMs();
