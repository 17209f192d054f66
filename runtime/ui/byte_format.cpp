/*
 * Formats byte counts in 1024-based units, dividing until the value is under 1024 or the largest
 * unit, EB, is reached.
 */
#include "ui/byte_format.hpp"

#include <fmt/format.h>

#include <cmath>

namespace zelk_ui::format {

std::string bytes(std::uint64_t size) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  if (size < 1024) return fmt::format("{} B", size);
  double value = static_cast<double>(size);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  // Round first, so that 1023.96 KB reads "1 MB" rather than "1024 KB".
  double rounded = value < 10 ? std::round(value * 10) / 10 : std::round(value);
  if (rounded >= 1024 && unit + 1 < std::size(kUnits)) {
    rounded = 1;
    ++unit;
  }
  // One decimal is kept only for a fractional value below 10: 1536 bytes gives "1.5 KB", 2048
  // gives "2 KB".
  if (rounded < 10 && rounded != std::floor(rounded))
    return fmt::format("{:.1f} {}", rounded, kUnits[unit]);
  return fmt::format("{:.0f} {}", rounded, kUnits[unit]);
}

}  // namespace zelk_ui::format
