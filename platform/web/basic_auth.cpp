/*
 * Checks a password first against the SHA-256 digest of the password that last matched for that
 * user. Only if that fails does it spend a bcrypt check against the configured hash, and those
 * checks are rationed by a token bucket. A successful bcrypt match records the digest, so later
 * requests with the same password skip bcrypt. The mutex guards the digest map and the bucket, but
 * is not held during the bcrypt call.
 */
#include "platform/web/basic_auth.h"

#include <gnutls/crypto.h>

#include <algorithm>

#include "platform/web/web_config.h"

namespace web {
namespace {

using Clock = std::chrono::steady_clock;

// Equal digests, compared without an early exit.
bool SameDigest(const std::array<uint8_t, 32>& a, const std::array<uint8_t, 32>& b) {
  uint8_t difference = 0;
  // ORs every byte difference together: the result is zero only when all 32 bytes agree, and the
  // work is the same wherever they differ.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace

PasswordCheck::PasswordCheck(std::map<std::string, std::string> users, double checks_per_second)
    : users_(std::move(users)),
      checks_per_second_(checks_per_second),
      checks_left_(checks_per_second),
      refilled_(Clock::now()) {}

PasswordCheck::Verdict PasswordCheck::Check(const std::string& user, const std::string& password) {
  const auto hash = users_.find(user);
  Digest digest{};
  // The digest is computed before locking, so the lock covers only the lookup and the bucket.
  gnutls_hash_fast(GNUTLS_DIG_SHA256, password.data(), password.size(), digest.data());
  {
    MutexLock lock(mutex_);
    const auto known = matched_.find(user);
    if (known != matched_.end() && SameDigest(known->second, digest)) return Verdict::kAllowed;
    // A check is taken from the bucket before bcrypt runs; the lock is released for the slow call.
    if (!TakeBcryptCheck(Clock::now())) return Verdict::kBusy;
  }
  // An unknown user costs a bcrypt check too, so that the time taken does not tell users apart.
  static const std::string kUnknownUser =
      "$2b$10$6BdAkO89wAKnifeoBVNlZur2LjtmEKo0fi.DjWJCyiUg6gt4Fjh1K";
  const bool matches = BcryptMatches(hash == users_.end() ? kUnknownUser : hash->second, password);
  if (!matches || hash == users_.end()) return Verdict::kDenied;
  MutexLock lock(mutex_);
  // A new password that matched replaces the user's earlier digest.
  matched_[user] = digest;
  return Verdict::kAllowed;
}

bool PasswordCheck::TakeBcryptCheck(Clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - refilled_).count();
  // Refills by elapsed time, capped at one second's worth. At 4 checks per second, 0.5 s after the
  // bucket emptied there are 2 checks.
  checks_left_ = std::min(checks_per_second_, checks_left_ + elapsed * checks_per_second_);
  refilled_ = now;
  // With less than one whole check left, the request is refused without spending anything.
  if (checks_left_ < 1) return false;
  checks_left_ -= 1;
  return true;
}

}  // namespace web
