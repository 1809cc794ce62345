// `pellorin --learnt-hosts[=DIR]`: prints the hosts a learning period took in, as lines of a
// known-hosts file (known_hosts.h), from the census state in DIR (the state directory, e.g.
// /var/lib/pellorin for the service) or, without DIR, where the station run by this user keeps
// it (census_state_file.h).
#pragma once

#include <optional>

// The exit status when argv asks for the listing, after printing it; none otherwise.
std::optional<int> RunLearntHostsCommand(int argc, char** argv);
