// Keeping the census across restarts: on the thread that owns the station list (a list watch,
// so with a window or without), the book (census_book.h) takes in the service's census once a
// second, and its state is written to the state file (census_state_file.h) once a minute when it
// changed, and when the program ends. A write that fails (a full disk, a directory not there)
// is said in one line, until one succeeds again; the station goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/list_watch.h"

class CCensusKeeper : public ui::ListWatcher {
 public:
  explicit CCensusKeeper(std::string state_path);
  // Stops watching and writes the state a last time.
  ~CCensusKeeper() override;
  CCensusKeeper(const CCensusKeeper&) = delete;
  CCensusKeeper& operator=(const CCensusKeeper&) = delete;

  void OnListDue(HWND list, std::uint64_t now_ms) override;

 private:
  void Save();

  std::string m_path;  // empty: nowhere to keep it
  std::uint64_t m_takenMs = 0, m_savedMs = 0;
  bool m_taken = false;
  std::string m_savedText;
  bool m_failing = false;
};

// Starts the census from the environment (census_settings.h) and the state a run before left,
// and keeps it from then on; false after one line on why when a setting cannot be used.
bool KeepCensusFromEnvironment(std::unique_ptr<CCensusKeeper>* keeper);
