// Something done at most once every `every_ms` on the caller's clock: the census taken in, the
// station list read. The first time is due at once.
#pragma once

#include <cstdint>
#include <optional>

struct PACE {
  std::uint64_t every_ms;
  std::optional<std::uint64_t> last_ms{};  // when it was last done; none yet

  // Whether it is due at now_ms; a due one counts as done then.
  bool Due(std::uint64_t now_ms) {
    if (last_ms && now_ms - *last_ms < every_ms) return false;
    last_ms = now_ms;
    return true;
  }
};
