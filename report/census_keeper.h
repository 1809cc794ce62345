// The census's own tick: on the thread that made the keeper (the program's main thread), each
// time that thread is about to wait for its next message and at most once a second, the book
// (census_book.h) takes in the service's census and the census log (census_log.h) writes what
// changed; with a window or without, whether or not any list is watched. The book's state is
// written to the state file (census_state_file.h) once a minute when it changed, and when the
// keeper ends. A write that fails (a full disk, a directory not there) is said in one line,
// until one succeeds again; the station goes on. One keeper at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "report/census_log.h"
#include "report/pace.h"

class CCensusKeeper {
 public:
  // An empty `state_path`: the census is logged but kept nowhere (the demonstration LAN).
  explicit CCensusKeeper(std::string state_path);
  // Stops the tick and writes the state a last time.
  ~CCensusKeeper();
  CCensusKeeper(const CCensusKeeper&) = delete;
  CCensusKeeper& operator=(const CCensusKeeper&) = delete;

  // One tick at `now_ms` (the window layer's clock); the thread's wait calls it.
  void Tick(std::uint64_t now_ms);

 private:
  void Save();

  CCensusLog m_log;
  std::string m_path;   // empty: nowhere to keep it
  PACE m_take, m_save;  // the census taken in, the state written
  std::string m_savedText;
  bool m_failing = false;
};

// Starts the census from the environment (census_settings.h) and the state a run before left,
// and keeps it from then on; false after one line on why when a setting cannot be used.
bool KeepCensusFromEnvironment(std::unique_ptr<CCensusKeeper>* keeper);
