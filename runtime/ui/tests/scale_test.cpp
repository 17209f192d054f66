/*
 * Tests how a window's scale is chosen: usable_scale's treatment of raw factors, choose_scale's
 * precedence among the --scale option, the backend pixel ratio, GDK_SCALE and the Xft.dpi
 * resource, the wording of warnings for refused settings, and xft_dpi's reading of
 * resource-manager text. Each test walks a case table and attaches the case's name to every failed
 * expectation.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "ui/event.hpp"
#include "ui/launch/display_scale.hpp"
#include "ui/scale.hpp"

namespace {

using zelk_ui::usable_scale;
using zelk_ui::launch::ScaleSource;

// Non-finite, zero and negative factors become 1.0; finite positive ones are clamped to kMinScale
// or kMaxScale, while 0.25, 1.0, 1.5 and 8.0 pass unchanged.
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
    // Pointer conversion must divide by the usable scale: at 1.5, (40,20) becomes (26.67,13.33),
    // and for NaN or zero it divides by 1, giving (40,20).
    EXPECT_EQ(p, (zelk_ui::Point{40 / c.expected, 20 / c.expected})) << c.name;
  }
}

// Precedence as the cases show: the option, then a backend ratio of at least 1, then GDK_SCALE,
// then Xft.dpi, else the default 1.0. refused counts the settings rejected with a warning.
TEST(WindowScale, TheCommandLineThenTheBackendThenGdkScaleThenXftDpiDecide) {
  using zelk_ui::launch::choose_scale;
  using zelk_ui::launch::ScaleInputs;
  struct Case {
    const char* name;
    std::optional<double> option;
    std::optional<std::string_view> gdk_scale;
    std::optional<std::string_view> resources;
    double backend_ratio;
    double scale;
    ScaleSource source;
    std::size_t refused;
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Xft.dpi gives dpi/96: 192 gives 2, 120 gives 1.25, 144 gives 1.5. A dpi from 1 to 95 still
  // counts as Resources but gives 1.0, and 0, negative, non-numeric or above 768 values are
  // refused. GDK_SCALE is accepted from 1 to 8; empty counts as unset and is not refused, while a
  // refused GDK_SCALE falls through to Xft.dpi. A NaN or sub-1 backend ratio is ignored without a
  // warning, and a large one is clamped to kMaxScale.
  const Case cases[] = {
      {"nothing set", {}, {}, {}, 1.0, 1.0, ScaleSource::Default, 0},
      {"empty resources", {}, {}, "", 1.0, 1.0, ScaleSource::Default, 0},
      {"Xft.dpi 192", {}, {}, "Xft.dpi:\t192\n", 1.0, 2.0, ScaleSource::Resources, 0},
      {"Xft.dpi 120", {}, {}, "Xft.dpi:\t120\n", 1.0, 1.25, ScaleSource::Resources, 0},
      {"Xft.dpi 144.0 among others",
       {},
       {},
       "Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t144.0\nXft.hinting:\t1\n",
       1.0,
       1.5,
       ScaleSource::Resources,
       0},
      {"Xft.dpi 96", {}, {}, "Xft.dpi:\t96\n", 1.0, 1.0, ScaleSource::Resources, 0},
      {"a small Xft.dpi never shrinks",
       {},
       {},
       "Xft.dpi: 72\n",
       1.0,
       1.0,
       ScaleSource::Resources,
       0},
      {"Xft.dpi 0", {}, {}, "Xft.dpi:\t0\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"Xft.dpi negative", {}, {}, "Xft.dpi:\t-192\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"Xft.dpi nan", {}, {}, "Xft.dpi:\tnan\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"Xft.dpi inf", {}, {}, "Xft.dpi:\tinf\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"Xft.dpi huge", {}, {}, "Xft.dpi:\t1e300\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"Xft.dpi beyond 8x", {}, {}, "Xft.dpi:\t769\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"Xft.dpi at 8x", {}, {}, "Xft.dpi:\t768\n", 1.0, 8.0, ScaleSource::Resources, 0},
      {"Xft.dpi words", {}, {}, "Xft.dpi:\tlarge\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"Xft.dpi with a unit", {}, {}, "Xft.dpi:\t192dpi\n", 1.0, 1.0, ScaleSource::Default, 1},
      {"GDK_SCALE 2 over Xft.dpi",
       {},
       "2",
       "Xft.dpi:\t144\n",
       1.0,
       2.0,
       ScaleSource::Environment,
       0},
      {"GDK_SCALE 1 over Xft.dpi",
       {},
       "1",
       "Xft.dpi:\t192\n",
       1.0,
       1.0,
       ScaleSource::Environment,
       0},
      {"GDK_SCALE fractional", {}, "1.5", {}, 1.0, 1.5, ScaleSource::Environment, 0},
      {"GDK_SCALE empty counts as unset",
       {},
       "",
       "Xft.dpi:\t192\n",
       1.0,
       2.0,
       ScaleSource::Resources,
       0},
      {"GDK_SCALE 0 falls back to Xft.dpi",
       {},
       "0",
       "Xft.dpi:\t192\n",
       1.0,
       2.0,
       ScaleSource::Resources,
       1},
      {"GDK_SCALE negative", {}, "-2", {}, 1.0, 1.0, ScaleSource::Default, 1},
      {"GDK_SCALE below 1", {}, "0.5", {}, 1.0, 1.0, ScaleSource::Default, 1},
      {"GDK_SCALE NaN", {}, "NaN", {}, 1.0, 1.0, ScaleSource::Default, 1},
      {"GDK_SCALE huge", {}, "99999", {}, 1.0, 1.0, ScaleSource::Default, 1},
      {"GDK_SCALE words", {}, "two", {}, 1.0, 1.0, ScaleSource::Default, 1},
      {"both bad", {}, "x", "Xft.dpi: y\n", 1.0, 1.0, ScaleSource::Default, 2},
      {"backend at 2", {}, {}, {}, 2.0, 2.0, ScaleSource::Backend, 0},
      {"backend fractional", {}, {}, {}, 1.5, 1.5, ScaleSource::Backend, 0},
      {"backend over the X settings",
       {},
       "3",
       "Xft.dpi:\t192\n",
       2.0,
       2.0,
       ScaleSource::Backend,
       0},
      {"backend ratio NaN is no backend scale",
       {},
       {},
       "Xft.dpi:\t192\n",
       nan,
       2.0,
       ScaleSource::Resources,
       0},
      {"backend ratio below 1 is no backend scale", {}, {}, {}, 0.5, 1.0, ScaleSource::Default, 0},
      {"backend ratio beyond the range",
       {},
       {},
       {},
       100.0,
       zelk_ui::kMaxScale,
       ScaleSource::Backend,
       0},
      {"--scale over everything", 1.25, "x", "Xft.dpi: 192\n", 2.0, 1.25, ScaleSource::Option, 0},
      {"--scale 1 on a dense desktop", 1.0, {}, "Xft.dpi: 192\n", 1.0, 1.0, ScaleSource::Option, 0},
  };
  // A fresh ScaleInputs per case, so no setting carries over from the previous case.
  for (const Case& c : cases) {
    ScaleInputs in;
    in.option = c.option;
    in.gdk_scale = c.gdk_scale;
    in.resources = c.resources;
    in.backend_ratio = c.backend_ratio;
    const auto choice = choose_scale(in);
    EXPECT_EQ(choice.scale, c.scale) << c.name;
    EXPECT_EQ(choice.source, c.source) << c.name;
    // Only the count is checked here; the warning texts are checked in the next test.
    EXPECT_EQ(choice.refused.size(), c.refused) << c.name;
  }
}

// Warnings come in order, GDK_SCALE first, with the escape byte shown as '?'; a long value is cut
// after its first 32 characters and followed by "...".
TEST(WindowScale, ARefusedSettingIsNamedWithItsValueCutShortAndPrintable) {
  zelk_ui::launch::ScaleInputs in;
  in.gdk_scale = "\x1b[31mred";
  in.resources = "Xft.dpi:\t0\n";
  const auto choice = zelk_ui::launch::choose_scale(in);
  ASSERT_EQ(choice.refused.size(), 2u);
  EXPECT_EQ(choice.refused[0], "GDK_SCALE=?[31mred is not a scale from 1 to 8; it is ignored");
  EXPECT_EQ(choice.refused[1],
            "the desktop's Xft.dpi 0 is not a resolution from 1 to 768; it is ignored");
  // Forty digits, so the cut is visible.
  in.gdk_scale = std::string_view("1234567890123456789012345678901234567890");
  EXPECT_EQ(zelk_ui::launch::choose_scale(in).refused[0],
            "GDK_SCALE=12345678901234567890123456789012... is not a scale from 1 to 8; it is "
            "ignored");
}

// Resource lookup as the cases require: whitespace, including a trailing \r, is trimmed; a later
// line beats an earlier one of equal rank; an exact name beats any wildcard wherever it appears;
// Xft*dpi beats *dpi; other programs' names and lines without a colon never match; an empty value
// is returned as "", not as absent.
TEST(WindowScale, XftDpiIsReadAsTheResourceManagerWould) {
  struct Case {
    const char* name;
    std::string_view resources;
    std::optional<std::string> dpi;
  };
  const Case cases[] = {
      {"absent", "Xft.antialias:\t1\n", std::nullopt},
      {"plain", "Xft.dpi:\t192\n", "192"},
      {"no final newline", "Xft.dpi: 144", "144"},
      {"spaces around", "  Xft.dpi  :   120  \r\n", "120"},
      {"later line wins", "Xft.dpi:\t96\nXft.dpi:\t192\n", "192"},
      {"exact name beats a wildcard after it", "Xft.dpi:\t144\n*dpi:\t96\n", "144"},
      {"a wildcard alone", "*dpi:\t192\n", "192"},
      {"Xft*dpi beats *dpi", "*dpi:\t96\nXft*dpi:\t120\n", "120"},
      {"another program's dpi is not Xft's", "Xterm.dpi:\t300\nXft.dpiX:\t1\n", std::nullopt},
      {"a line without a colon", "Xft.dpi 192\n", std::nullopt},
      {"empty value", "Xft.dpi:\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zelk_ui::launch::xft_dpi(c.resources), c.dpi) << c.name;
}

}  // namespace
