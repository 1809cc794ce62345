#include "report/learnt_hosts_command.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/log/log_line.h"
#include "report/census_state_file.h"
#include "report/known_hosts.h"

namespace {

constexpr std::string_view OPTION = "--learnt-hosts";

}  // namespace

std::optional<int> RunLearntHostsCommand(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument != OPTION && argument.rfind(std::string(OPTION) + "=", 0) != 0) return std::nullopt;
  const std::string path = argument == OPTION
                               ? CensusStatePath()
                               : std::string(argument.substr(OPTION.size() + 1)) + "/census";
  const auto state = path.empty() ? std::nullopt : LoadCensusState(path);
  if (!state) {
    logging::WriteLine(logging::Priority::kError,
                       "pellorin: no census state at " +
                           (path.empty() ? "(no state directory)" : path) +
                           "; give the state directory as --learnt-hosts=DIR");
    return 1;
  }
  std::string text = "# Hosts the Pellorin station learnt (" + path + "), " +
                     std::to_string(state->learnt.size()) +
                     ".\n# To bind a name to its address, remove the \"#\" before the address.\n" +
                     LearntHostsText(state->learnt);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
