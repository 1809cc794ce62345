#include "report/census_settings.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log/log_line.h"
#include "report/file_text.h"

namespace {

// More than any list of a LAN's hosts.
constexpr std::size_t MAX_KNOWN_HOSTS_BYTES = 1 << 20;

void Say(logging::Priority priority, const std::string& line) {
  logging::WriteLine(priority, "pellorin: " + line);
}

}  // namespace

std::optional<std::uint64_t> ParseLearnDuration(std::string_view text) {
  std::uint64_t total = 0;
  if (text.empty()) return std::nullopt;
  while (!text.empty()) {
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end == text.data() + text.size()) return std::nullopt;
    std::uint64_t unit_ms = 0;
    switch (*end) {
      case 's':
        unit_ms = 1000;
        break;
      case 'm':
        unit_ms = 60 * 1000;
        break;
      case 'h':
        unit_ms = 3600 * 1000;
        break;
      case 'd':
        unit_ms = 86400 * 1000;
        break;
      case 'w':
        unit_ms = 7 * 86400 * 1000ull;
        break;
      default:
        return std::nullopt;
    }
    constexpr std::uint64_t MAX_MS = 10ull * 366 * 86400 * 1000;  // ten years
    if (count > MAX_MS / unit_ms || total + count * unit_ms > MAX_MS) return std::nullopt;
    total += count * unit_ms;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  }
  if (total == 0) return std::nullopt;
  return total;
}

bool CensusSettingsFromEnvironment(CENSUS_BOOK_SETTINGS* settings) {
  const char* learn = std::getenv("PELLORIN_LEARN");
  if (learn && *learn) {
    settings->learn_for_ms = ParseLearnDuration(learn);
    if (!settings->learn_for_ms) {
      Say(logging::Priority::kError,
          std::string("PELLORIN_LEARN=") + learn +
              " is not a duration; write it as 7d, 12h, 90m or 1d12h (units s, m, h, d, w)");
      return false;
    }
  }
  const char* named = std::getenv("PELLORIN_KNOWN_HOSTS");
  const bool chosen = named && *named;
  const std::string path = chosen ? named : DEFAULT_KNOWN_HOSTS;
  std::string text;
  const int error = ReadFileText(path, MAX_KNOWN_HOSTS_BYTES, FOLLOW_LINKS::YES, &text);
  if (error == ENOENT && !chosen) return true;  // no known-hosts file: hosts are not judged by one
  if (error || text.size() > MAX_KNOWN_HOSTS_BYTES) {
    const std::string why = error ? std::strerror(error) : "larger than 1 MiB";
    // A file the administrator named must be read; the package's default, when it cannot be,
    // is said and left aside.
    Say(chosen ? logging::Priority::kError : logging::Priority::kWarning,
        "known hosts " + path + ": " + why + (chosen ? "" : "; hosts are not judged by it"));
    return !chosen;
  }
  KNOWN_HOSTS_FILE known = ParseKnownHosts(text);
  for (const std::string& problem : known.problems)
    Say(logging::Priority::kWarning, "known hosts " + path + " " + problem + "; skipped");
  settings->listed = std::move(known.hosts);
  return true;
}
