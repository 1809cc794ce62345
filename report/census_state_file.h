// Where the station keeps its census between runs (census_state.h), and reading and writing it
// there: the file "census" in the state directory systemd gives the service (STATE_DIRECTORY,
// the first if it names several), else in "pellorin" under XDG_STATE_HOME (~/.local/state
// when unset). Written whole or not at all, readable by the station's user only.
#pragma once

#include <optional>
#include <string>

#include "report/census_state.h"

// Empty when the environment tells no place.
std::string CensusStatePath();

// The state at `path`; none when there is no file, and none after one line on standard error
// when what is there cannot be used (the station then starts afresh).
std::optional<CENSUS_STATE> LoadCensusState(const std::string& path);

// Replaces the file at `path` with `text`, making its directory (0700) when missing, and has it
// on the disk before it returns, so that a power cut loses at most the last minute's news; 0 or
// the errno of the step that failed.
int WriteCensusState(const std::string& path, const std::string& text);
