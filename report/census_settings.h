// How the census judges hosts, from the environment:
//   PELLORIN_KNOWN_HOSTS=FILE  the known-hosts file (known_hosts.h); unset, the package's
//       /etc/pellorin/known-hosts when there is one; without a file no host is judged
//   PELLORIN_LEARN=DURATION    a learning period (e.g. 7d, 12h, 1d12h; units s, m, h, d, w)
//       from the station's first start with it: every host heard meanwhile is taken as known
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "report/census_book.h"

constexpr char DEFAULT_KNOWN_HOSTS[] = "/etc/pellorin/known-hosts";

// The milliseconds of a duration written as numbers each followed by its unit; none when it is
// not one, or is zero.
std::optional<std::uint64_t> ParseLearnDuration(std::string_view text);

// The settings; false after one line on standard error when one is set and cannot be used (a
// known-hosts file named but not readable, a duration not understood). Lines of the file that
// cannot be read are each said in one line and skipped.
bool CensusSettingsFromEnvironment(CENSUS_BOOK_SETTINGS* settings);
