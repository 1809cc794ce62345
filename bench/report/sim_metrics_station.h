// The program as a headless station on the demonstration LAN (NB_SERVICE=sim:N: nothing is sent
// on the network) serving its metrics on 127.0.0.1, for the metrics benchmarks: started, its log
// drained so that it never blocks on it, waited for until it lists every simulated station and
// itself, and ended (SIGTERM) with the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/subprocess.h"

class SimMetricsStation {
 public:
  SimMetricsStation(const std::string& program, int stations);
  ~SimMetricsStation();
  SimMetricsStation(const SimMetricsStation&) = delete;
  SimMetricsStation& operator=(const SimMetricsStation&) = delete;

  // False, after saying why on standard error, when it served nothing or did not list everyone
  // within 30 s of its start.
  bool Ready() const { return ready_; }
  pid_t Pid() const { return program_.Pid(); }
  int Port() const { return port_; }
  const std::string& Url() const { return url_; }
  // The scrape that listed everyone, and when it came after the start.
  const std::string& ListedScrape() const { return listed_; }
  double SecondsToList() const { return seconds_to_list_; }

 private:
  Subprocess program_;
  std::thread drain_;
  std::string url_, listed_;
  int port_ = 0;
  double seconds_to_list_ = 0;
  bool ready_ = false;
};

// How many times `what` stands in `text`.
int CountOf(const std::string& text, const std::string& what);

double SecondsSince(std::chrono::steady_clock::time_point start);
