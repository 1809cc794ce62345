// The census as a station keeps it between runs: the hosts it knew, with their names, each
// host's last verdict, and what a learning period took in. Times are wall-clock milliseconds
// since the epoch, so that they mean the same after a restart or a reboot.
//
// A text file of lines of fields separated by single spaces: the version line first
// ("pellorin-census-state 1"), then "learning STARTED_MS", "learnt NAME ADDRESS MS" lines,
// "host LANA ADDRESS FIRST_MS LAST_MS VERDICT ANNOUNCED SERVER_TYPE COMMENT" lines, each
// followed by its "name NAME GROUP RELEASED HOW FIRST_MS LAST_MS" lines, and "end N" last, N
// being the lines before it. Names and the comment are in hex, so that no byte from the LAN is
// ever written as it came. The file is read as untrusted input: a file of another kind, of a
// later version, cut short, damaged anywhere or beyond the census's bounds is refused whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/netbios/host_census.h"
#include "report/host_judgement.h"
#include "report/known_hosts.h"

struct SAVED_HOST {
  NETBIOS_CENSUS_HOST host;  // times wall-clock
  HOST_VERDICT verdict = HOST_VERDICT::UNJUDGED;
};

struct CENSUS_STATE {
  std::uint64_t learning_started_ms = 0;  // 0 when no learning period began
  std::vector<LEARNT_HOST> learnt;
  std::vector<SAVED_HOST> hosts;  // at most NETBIOS_CENSUS_MAX_HOSTS per LANA
};

constexpr int CENSUS_STATE_VERSION = 1;

std::string FormatCensusState(const CENSUS_STATE& state);

// The state `text` holds; nothing, with why in *why, when it is not a whole state file of this
// version within the census's bounds.
std::optional<CENSUS_STATE> ParseCensusState(std::string_view text, std::string* why);
