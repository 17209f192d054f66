/*
 * Reads the system clock and converts seconds since the epoch to whole minutes by truncation, so
 * 119 seconds gives 1.
 */
#include "records/clock.hpp"

#include <chrono>

namespace mail {

std::int64_t unix_minutes() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : seconds / 60;
}

}  // namespace mail
