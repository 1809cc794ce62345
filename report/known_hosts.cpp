#include "report/known_hosts.h"

#include <arpa/inet.h>

#include <algorithm>

#include "report/census_text.h"

namespace {

constexpr std::size_t MAX_NAME_BYTES = 15;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a name written with the census's escapes (census_text.h) stands for, or nothing
// when an escape is not one of those.
std::optional<std::string> Unescaped(std::string_view name) {
  std::string bytes;
  for (std::size_t at = 0; at < name.size();) {
    if (name[at] != '\\') {
      bytes += name[at++];
      continue;
    }
    const char kind = at + 1 < name.size() ? name[at + 1] : '\0';
    if (kind == '\\' || kind == 't' || kind == 'n') {
      bytes += kind == 't' ? '\t' : kind == 'n' ? '\n' : '\\';
      at += 2;
    } else if (kind == 'x' && at + 3 < name.size() && HexDigit(name[at + 2]) >= 0 &&
               HexDigit(name[at + 3]) >= 0) {
      bytes += static_cast<char>(HexDigit(name[at + 2]) * 16 + HexDigit(name[at + 3]));
      at += 4;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// The words of a line before its comment.
std::vector<std::string_view> Words(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Why a line cannot be read, or empty when `host` holds it.
std::string ReadLine(std::string_view line, std::optional<KNOWN_HOST>* host) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t' && c != '\r') || c > 0x7E)
      return "a byte that is not printable ASCII (write other bytes as \\xNN)";
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) return "";
  if (words.size() > 2) return "more than a name and an address";
  const auto name = Unescaped(words[0]);
  if (!name) return "a backslash that is not \\\\, \\t, \\n or \\xNN";
  if (name->size() > MAX_NAME_BYTES) return "a name longer than 15 characters";
  KNOWN_HOST known{KnownHostKey(*name), std::nullopt};
  if (words.size() == 2) {
    const std::string text(words[1]);
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
      return "\"" + text + "\" is not an IPv4 address";
    known.address = ntohl(address.s_addr);
  }
  *host = known;
  return "";
}

}  // namespace

KNOWN_HOSTS_FILE ParseKnownHosts(std::string_view text) {
  KNOWN_HOSTS_FILE file;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    std::optional<KNOWN_HOST> host;
    const std::string why = ReadLine(line, &host);
    if (!why.empty()) {
      file.problems.push_back("line " + std::to_string(number) + ": " + why);
    } else if (host && file.hosts.size() == MAX_KNOWN_HOSTS) {
      file.problems.push_back("line " + std::to_string(number) + ": more than " +
                              std::to_string(MAX_KNOWN_HOSTS) + " hosts; the rest are not read");
      break;
    } else if (host) {
      file.hosts.push_back(*host);
    }
  }
  return file;
}

std::string KnownHostKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

std::string HostNameKey(const NetbiosName& name) {
  std::string stem(reinterpret_cast<const char*>(name.data()), name.size() - 1);
  return KnownHostKey(stem.substr(0, stem.find_last_not_of(' ') + 1));
}

std::string LearntHostsText(const std::vector<LEARNT_HOST>& learnt) {
  std::string text;
  for (const LEARNT_HOST& host : learnt) {
    // As the census writes it, with a space or # inside the name escaped too.
    std::string name;
    for (char c : CensusNameStem(host.name))
      name += c == ' ' ? "\\x20" : c == '#' ? "\\x23" : std::string(1, c);
    text += name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') + "# " +
            CensusAddressText(host.address) + "\n";
  }
  return text;
}
