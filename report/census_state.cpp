#include "report/census_state.h"

#include <arpa/inet.h>

#include <charconv>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "platform/hex_text.h"
#include "platform/netbios/lana_text.h"
#include "report/census_text.h"

namespace {

constexpr char MAGIC[] = "pellorin-census-state";

// Bytes in hex, "-" for none.
std::string Hex(std::span<const unsigned char> bytes) {
  const std::string text = HexText(bytes);
  return text.empty() ? "-" : text;
}

std::string Hex(std::string_view text) {
  return Hex({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

std::string VerdictText(HOST_VERDICT verdict) {
  return verdict == HOST_VERDICT::KNOWN     ? "known"
         : verdict == HOST_VERDICT::UNKNOWN ? "unknown"
                                            : "-";
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t end = line.find(' ', at);
    fields.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return fields;
    at = end + 1;
  }
}

// Reads the fields of one line in turn; any that does not read marks the line bad.
class FieldReader {
 public:
  explicit FieldReader(std::vector<std::string_view> fields) : m_fields(std::move(fields)) {}

  bool Good() const { return m_good && m_next == m_fields.size(); }

  std::uint64_t Number(std::uint64_t max = UINT64_MAX) {
    const std::string_view field = Next();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || value > max)
      m_good = false;
    return value;
  }

  std::string Bytes(std::size_t max) {
    const std::string_view field = Next();
    std::string bytes;
    if (field == "-") return bytes;
    if (field.empty() || field.size() % 2 || field.size() / 2 > max) m_good = false;
    for (std::size_t at = 0; m_good && at < field.size(); at += 2) {
      unsigned value = 0;
      const auto [end, error] =
          std::from_chars(field.data() + at, field.data() + at + 2, value, 16);
      if (error != std::errc() || end != field.data() + at + 2) m_good = false;
      bytes += static_cast<char>(value);
    }
    return bytes;
  }

  NetbiosName Name() {
    const std::string bytes = Bytes(16);
    NetbiosName name{};
    if (bytes.size() != name.size()) m_good = false;
    std::copy_n(bytes.begin(), std::min(bytes.size(), name.size()), name.begin());
    return name;
  }

  std::uint32_t Address() {
    const std::string text(Next());
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) m_good = false;
    return ntohl(address.s_addr);
  }

  bool Flag() { return Number(1) == 1; }

  HOST_VERDICT Verdict() {
    const std::string_view field = Next();
    if (field == "known") return HOST_VERDICT::KNOWN;
    if (field == "unknown") return HOST_VERDICT::UNKNOWN;
    if (field != "-") m_good = false;
    return HOST_VERDICT::UNJUDGED;
  }

 private:
  std::string_view Next() {
    if (m_next < m_fields.size()) return m_fields[m_next++];
    m_good = false;
    ++m_next;
    return {};
  }

  std::vector<std::string_view> m_fields;
  std::size_t m_next = 1;  // after the line's tag
  bool m_good = true;
};

}  // namespace

std::string FormatCensusState(const CENSUS_STATE& state) {
  std::string text = std::string(MAGIC) + " " + std::to_string(CENSUS_STATE_VERSION) + "\n";
  std::size_t lines = 1;
  const auto line = [&](const std::string& content) {
    text += content + "\n";
    ++lines;
  };
  if (state.learning_started_ms) line("learning " + std::to_string(state.learning_started_ms));
  for (const LEARNT_HOST& learnt : state.learnt)
    line("learnt " + Hex(learnt.name) + " " + CensusAddressText(learnt.address) + " " +
         std::to_string(learnt.learnt_ms));
  for (const SAVED_HOST& saved : state.hosts) {
    const NETBIOS_CENSUS_HOST& host = saved.host;
    line("host " + LanaText(host.lana_num) + " " + CensusAddressText(host.address) + " " +
         std::to_string(host.first_heard_ms) + " " + std::to_string(host.last_heard_ms) + " " +
         VerdictText(saved.verdict) + " " + (host.announced ? "1" : "0") + " " +
         std::to_string(host.server_type) + " " + Hex(host.comment));
    for (const NETBIOS_CENSUS_NAME& name : host.names)
      line("name " + Hex(name.name) + " " + (name.group ? "1" : "0") + " " +
           (name.released ? "1" : "0") + " " + std::to_string(name.heard_how) + " " +
           std::to_string(name.first_heard_ms) + " " + std::to_string(name.last_heard_ms));
  }
  text += "end " + std::to_string(lines) + "\n";
  return text;
}

std::optional<CENSUS_STATE> ParseCensusState(std::string_view text, std::string* why) {
  const auto refuse = [&](const std::string& reason) {
    *why = reason;
    return std::nullopt;
  };
  if (text.empty()) return refuse("empty");
  const std::size_t first_end = text.find('\n');
  const std::vector<std::string_view> head = Fields(text.substr(0, first_end));
  if (head.size() != 2 || head[0] != MAGIC) return refuse("not a census state file");
  std::uint64_t version = 0;
  const auto [end, error] =
      std::from_chars(head[1].data(), head[1].data() + head[1].size(), version);
  if (error != std::errc() || end != head[1].data() + head[1].size() || version == 0)
    return refuse("line 1: not a version");
  if (version > CENSUS_STATE_VERSION)
    return refuse("written by a later version of the program (format " + std::string(head[1]) +
                  ")");

  CENSUS_STATE state;
  std::map<std::uint8_t, std::size_t> hosts_of_lana;
  std::set<std::pair<std::uint8_t, std::uint32_t>> seen;
  std::size_t number = 1;
  for (std::size_t at = first_end == std::string_view::npos ? text.size() : first_end + 1;
       at < text.size();) {
    const std::size_t line_end = text.find('\n', at);
    if (line_end == std::string_view::npos) return refuse("cut short");
    const std::string_view line = text.substr(at, line_end - at);
    at = line_end + 1;
    ++number;
    const std::vector<std::string_view> fields = Fields(line);
    FieldReader read(fields);
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::string_view tag = fields[0];
    if (tag == "end") {
      const std::uint64_t lines = read.Number();
      if (!read.Good() || lines != number - 1) return refuse(where + "a wrong end");
      if (at != text.size()) return refuse(where + "more after the end");
      return state;
    }
    if (tag == "learning") {
      state.learning_started_ms = read.Number();
    } else if (tag == "learnt") {
      if (state.learnt.size() == MAX_LEARNT_HOSTS) return refuse(where + "too many learnt hosts");
      LEARNT_HOST& learnt = state.learnt.emplace_back();
      learnt.name = read.Name();
      learnt.address = read.Address();
      learnt.learnt_ms = read.Number();
    } else if (tag == "host") {
      SAVED_HOST& saved = state.hosts.emplace_back();
      NETBIOS_CENSUS_HOST& host = saved.host;
      host.lana_num = static_cast<std::uint8_t>(read.Number(254));
      host.address = read.Address();
      host.first_heard_ms = read.Number();
      host.last_heard_ms = read.Number();
      saved.verdict = read.Verdict();
      host.announced = read.Flag();
      host.server_type = static_cast<std::uint32_t>(read.Number(UINT32_MAX));
      host.comment = read.Bytes(NETBIOS_CENSUS_MAX_COMMENT);
      if (read.Good() && ++hosts_of_lana[host.lana_num] > NETBIOS_CENSUS_MAX_HOSTS)
        return refuse(where + "more hosts on a LANA than a census keeps");
      if (read.Good() && !seen.emplace(host.lana_num, host.address).second)
        return refuse(where + "a host twice");
    } else if (tag == "name") {
      if (state.hosts.empty()) return refuse(where + "a name before any host");
      std::vector<NETBIOS_CENSUS_NAME>& names = state.hosts.back().host.names;
      if (names.size() == NETBIOS_CENSUS_MAX_NAMES)
        return refuse(where + "more names of a host than a census keeps");
      NETBIOS_CENSUS_NAME& name = names.emplace_back();
      name.name = read.Name();
      name.group = read.Flag();
      name.released = read.Flag();
      name.heard_how = static_cast<std::uint8_t>(read.Number(UINT8_MAX));
      name.first_heard_ms = read.Number();
      name.last_heard_ms = read.Number();
    } else {
      return refuse(where + "not a line of a census state");
    }
    if (!read.Good()) return refuse(where + "damaged");
  }
  return refuse("cut short");
}
