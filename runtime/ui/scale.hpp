#pragma once
// The one rule for a scale factor that arrives from outside (a host's device ratio, a script, a
// text-size preference): everything that multiplies or divides by a scale goes through it.
#include <algorithm>
#include <limits>

namespace zelk_ui {

// The range the toolkit paints and hit-tests in; the launcher's --scale accepts the same.
inline constexpr double kMinScale = 0.25;
inline constexpr double kMaxScale = 8.0;

// Zero, negative and non-finite factors (NaN, ±infinity) count as 1, so no division by a scale
// collapses or blows up positions; the rest is clamped into kMinScale … kMaxScale.
constexpr double usable_scale(double scale) {
  if (!(scale > 0) || !(scale < std::numeric_limits<double>::infinity())) return 1.0;
  return std::clamp(scale, kMinScale, kMaxScale);
}

}  // namespace zelk_ui
