#include <gtest/gtest.h>

#include <limits>

#include "ui/event.hpp"
#include "ui/scale.hpp"

namespace {

using zelk_ui::usable_scale;

TEST(UsableScale, UnusableFactorsCountAsOneAndTheRestStayInTheToolkitsRange) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double scale;
    double expected;
  };
  const Case cases[] = {
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 1.0},
      {"+infinity", inf, 1.0},
      {"-infinity", -inf, 1.0},
      {"zero", 0.0, 1.0},
      {"negative zero", -0.0, 1.0},
      {"negative", -2.0, 1.0},
      {"tiny", std::numeric_limits<double>::denorm_min(), zelk_ui::kMinScale},
      {"below the range", 0.1, zelk_ui::kMinScale},
      {"huge", std::numeric_limits<double>::max(), zelk_ui::kMaxScale},
      {"above the range", 12.0, zelk_ui::kMaxScale},
      {"lowest supported", 0.25, 0.25},
      {"normal", 1.0, 1.0},
      {"fractional", 1.5, 1.5},
      {"highest supported", 8.0, 8.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usable_scale(c.scale), c.expected) << c.name;
    // Positions converted by the same rule stay finite and never collapse to the origin.
    const zelk_ui::Point p = zelk_ui::PointerMove{{40, 20}}.logical(c.scale);
    EXPECT_EQ(p, (zelk_ui::Point{40 / c.expected, 20 / c.expected})) << c.name;
  }
}

}  // namespace
