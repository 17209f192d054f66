/*
 * Turns the renderer's line heights and the theme's paddings into row geometry: three text lines
 * with gaps between them, a row tall enough to hold them, and the avatar, star and header sizes.
 */
#include "pane/list_metrics.hpp"

#include <algorithm>
#include <cmath>

namespace mail::pane {

ListMetrics ListMetrics::measure(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme) {
  ListMetrics m;
  const double p = theme.row_padding;
  const double g = theme.line_gap;
  const double c = theme.control_padding;
  const double s = std::max(static_cast<double>(theme.text_scale), 1.0);
  m.line1_height = text.line_height(13.5f, 3);
  m.line2_height = text.line_height(12.5f, 2);
  m.line3_height = text.line_height(11.5f, 0);
  m.pad = p;
  m.line2_top = p + m.line1_height + g;
  m.line3_top = m.line2_top + m.line2_height + g;
  // 78 is a floor: short text never makes rows denser than that.
  m.row_height = std::max(std::ceil(2 * p + 2 * 17 * s),
                          std::max(std::ceil(m.line3_top + m.line3_height + p), 78.0));
  m.avatar_centre_y = (2 * p + m.line1_height + g + m.line2_height) / 2;
  m.star_centre_y = m.line3_top + m.line3_height / 2;
  m.avatar_radius = 17 * s;
  m.control_height = std::max(2 * c + text.line_height(13.0f, 0), 32.0);
  m.header_height = std::max(m.control_height + 24, 56.0);
  return m;
}

}  // namespace mail::pane
