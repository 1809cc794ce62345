#include "platform/ui/user_session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ui {
namespace {

// Tokens are short printable strings; anything else is not passed on.
constexpr std::size_t kLongestToken = 1024;

TokenSlot& StartupToken() {
  static auto* token = new TokenSlot;
  return *token;
}

bool IsPlainToken(const std::string& token) {
  if (token.size() > kLongestToken) return false;
  for (char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}

}  // namespace

std::string SessionName() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) return "none";
  // FNV-1a: the same on every copy, short enough for a socket name.
  std::uint64_t hash = 14695981039346656037u;
  for (const char* c = dir; *c; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211u;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

void CaptureActivationToken() {
  std::string token;
  for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(variable);
    if (token.empty() && value && IsPlainToken(value)) token = value;
  }
  StartupToken().Put(std::move(token));
}

std::string TakeActivationToken() { return StartupToken().Take(); }

void TokenSlot::Put(std::string token) {
  MutexLock lock(mutex_);
  token_ = std::move(token);
}

std::string TokenSlot::Take() {
  MutexLock lock(mutex_);
  return std::exchange(token_, std::string());
}

}  // namespace ui
