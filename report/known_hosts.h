// The hosts a station takes as known: those an administrator lists in the known-hosts file
// (PELLORIN_KNOWN_HOSTS) and those a learning period took in.
//
// The file lists one host a line: its name as the census writes a host's name (up to 15
// characters, the escapes of CensusNameText for other bytes; letters in either case), then,
// optionally, the IPv4 address the name must come from. A name may have several lines, one per
// address. `#` starts a comment, to the end of the line. A line that cannot be read is
// reported with its number and skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/netbios/netbios_name.h"

struct KNOWN_HOST {
  std::string name;                      // its bytes, escapes undone, as KnownHostKey makes them
  std::optional<std::uint32_t> address;  // host byte order
};

struct KNOWN_HOSTS_FILE {
  std::vector<KNOWN_HOST> hosts;
  std::vector<std::string> problems;  // "line N: why", one per line skipped
};

// A host a learning period took in: its own name (census_text.h) and the address it came from.
struct LEARNT_HOST {
  NetbiosName name{};
  std::uint32_t address = 0;
  std::uint64_t learnt_ms = 0;  // wall clock
};

constexpr std::size_t MAX_KNOWN_HOSTS = 4096;  // lines of the file taken
constexpr std::size_t MAX_LEARNT_HOSTS = 1024;

KNOWN_HOSTS_FILE ParseKnownHosts(std::string_view text);

// The key by which host names are compared: the name's bytes, ASCII letters upper-cased.
std::string KnownHostKey(std::string_view name);
// The key of a NetBIOS name's first 15 bytes, trailing spaces cut.
std::string HostNameKey(const NetbiosName& name);

// The file's lines for hosts a learning period took in, each address in a comment: removing
// the "#" before it binds the name to it.
std::string LearntHostsText(const std::vector<LEARNT_HOST>& learnt);
