#pragma once
// The twenty numbers the setup sheet is laid out and painted with. They start at fixed values
// and are measured again from the theme and the text renderer whenever the catalogue, the theme
// or the text scale changes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "ui/catalog.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace mail::app {

struct SetupMetrics {
  // m0 scale, m1 line gap, m2 field spacing, m3 section spacing, m4 title line, m5 subtitle line,
  // m6 label line, m7 label column, m8 small label line, m9 row height, m10 sign-in choice width,
  // m11 sign-in button width, m12 note line, m13 footer line, m14 button height, m15 Save width,
  // m16 Cancel width, m17 Remove width, m18 TLS column width, m19 TLS text height.
  std::array<double, 20> m = {1.0,   4.0,   16.0, 24.0,  21.25, 14.375, 15.625,
                              120.0, 13.75, 34.0, 104.0, 240.0, 13.125, 14.375,
                              38.0,  168.0, 92.0, 120.0, 58.0,  15.0};

  double operator[](std::size_t i) const { return m[i]; }
  bool operator==(const SetupMetrics&) const = default;

  // Header height H: title, subtitle and the gap under them.
  double header_height() const { return 20 + m[4] + m[1] + m[5] + m[2]; }
  // Footer height F: the status line and the buttons.
  double footer_height() const { return m[13] + 18 + m[3] + m[14] + 16; }
  double row_height() const { return m[9]; }
  double row_pitch() const { return m[9] + 12; }
  double section_gap() const { return std::max(m[8] + m[1], 20.0); }
  // Five rows, the gap before the servers, and the two server rows.
  double form_height() const {
    const double p = row_pitch();
    return 4 * p + m[9] + section_gap() + p + m[9];
  }
};

// What the metrics were last measured for.
struct SetupMeasureKey {
  std::uint64_t catalog_revision = 0;
  std::uint32_t theme_word = 0;
  float text_scale = 0;
  std::string oauth_label;

  bool operator==(const SetupMeasureKey&) const = default;
};

SetupMetrics measure_setup_metrics(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                   const zelk_ui::EmbeddedCatalog& catalog,
                                   const std::string& oauth_label);

}  // namespace mail::app
