#pragma once
// The message list's row geometry, measured from the text renderer and the theme at the start of
// every list draw. Before the first draw (and in the other panes) the fallback values apply.
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace mail::pane {

struct ListMetrics {
  double line1_height = 16.875;
  double line2_height = 15.625;
  double line3_height = 14.375;
  double pad = 12;
  double line2_top = 32.875;
  double line3_top = 52.5;
  double row_height = 79;
  double avatar_centre_y = 30.25;
  double star_centre_y = 59.6875;
  double avatar_radius = 17;
  double control_height = 32;
  double header_height = 56;
  // The widest standard folder name as the list header's title: the search field leaves it this
  // much room. Nothing before the first list draw.
  double folder_title_width = 0;

  static ListMetrics fallback() { return {}; }
  static ListMetrics measure(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme);
};

}  // namespace mail::pane
