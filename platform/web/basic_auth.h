// Basic authentication against the users and bcrypt hashes of the web configuration, affordable
// under attack: a password that matched once is known by its SHA-256 digest afterwards, so a
// Prometheus server that scrapes every few seconds costs one bcrypt check in all, and bcrypt
// checks of new passwords (which take tens of milliseconds each, by design) are rationed, so that
// a flood of wrong passwords cannot keep the endpoint's thread busy.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "platform/mutex.h"

namespace web {

class PasswordCheck {
 public:
  enum class Verdict { kAllowed, kDenied, kBusy };  // kBusy: no bcrypt check left this moment

  // `users`: user -> bcrypt hash. `checks_per_second` bcrypt checks at most, with a burst of as
  // many.
  explicit PasswordCheck(std::map<std::string, std::string> users, double checks_per_second = 4);

  Verdict Check(const std::string& user, const std::string& password);

 private:
  using Digest = std::array<uint8_t, 32>;

  bool TakeBcryptCheck(std::chrono::steady_clock::time_point now) REQUIRES(mutex_);

  const std::map<std::string, std::string> users_;
  const double checks_per_second_;
  Mutex mutex_;
  std::map<std::string, Digest> matched_ GUARDED_BY(mutex_);  // user -> digest of its password
  double checks_left_ GUARDED_BY(mutex_);
  std::chrono::steady_clock::time_point refilled_ GUARDED_BY(mutex_);
};

}  // namespace web
