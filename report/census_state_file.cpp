#include "report/census_state_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log/log_line.h"
#include "platform/ui/replace_file.h"
#include "report/file_text.h"

namespace {

// Far beyond a census of a few LANAs: a larger file is not one this program wrote.
constexpr std::size_t MAX_STATE_BYTES = 16 << 20;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void SayUnusable(const std::string& path, const std::string& why) {
  logging::WriteLine(logging::Priority::kWarning, "pellorin: census state " + path + ": " + why +
                                                      "; starting with an empty census");
}

// Makes each missing directory of `dir` (0700); 0 or the errno.
int MakeDirectories(const std::string& dir) {
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

std::string CensusStatePath() {
  const std::string systemd = Environment("STATE_DIRECTORY");
  if (!systemd.empty()) return systemd.substr(0, systemd.find(':')) + "/census";
  std::string base = Environment("XDG_STATE_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = Environment("HOME");
    if (home.empty() || home[0] != '/') return "";
    base = home + "/.local/state";
  }
  return base + "/pellorin/census";
}

std::optional<CENSUS_STATE> LoadCensusState(const std::string& path) {
  std::string text;
  const int error = ReadFileText(path, MAX_STATE_BYTES, FOLLOW_LINKS::NO, &text);
  if (error == ENOENT) return std::nullopt;
  if (error) {
    SayUnusable(path, std::strerror(error));
    return std::nullopt;
  }
  if (text.size() > MAX_STATE_BYTES) {
    SayUnusable(path, "larger than any census");
    return std::nullopt;
  }
  std::string why;
  auto state = ParseCensusState(text, &why);
  if (!state) SayUnusable(path, why);
  return state;
}

int WriteCensusState(const std::string& path, const std::string& text) {
  if (const int error = MakeDirectories(path.substr(0, path.rfind('/')))) return error;
  return ui::ReplaceFile(path, text, ui::kPrivateFileMode, ui::FileSync::kDurable);
}
