#pragma once
// Where everything of the message list lies for one frame, worked out from the state, the pane's
// bounds, the scale and the measured row metrics before anything is painted. Painting draws what
// it says, and the hit list (hit tests, tooltips, accessibility) is made from it, so a row is
// painted, hit and described at the one place. Positions are in window coordinates with the
// scroll applied.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "pane/list_metrics.hpp"
#include "pane/pane_target.hpp"
#include "ui/geometry.hpp"

namespace mail::pane {

struct ListBatchButton {
  PaneTarget target;
  zelk_ui::Rect rect;
  std::string_view label;
};

// One row that shows at the current scroll.
struct ListRow {
  std::size_t index = 0;  // into the state's rows
  base::Uuid id;
  std::size_t count = 1;  // messages in its conversation
  double top = 0;         // of the whole row, which may start under the header
  double bottom = 0;
  zelk_ui::Rect hit;   // the part below the header; empty when the header covers it
  zelk_ui::Rect star;  // likewise
};

struct ListLayout {
  ListMetrics metrics;
  zelk_ui::Rect toggle;  // the shell's drawer toggle the header lines up with
  zelk_ui::Rect header_button;
  zelk_ui::Rect trailing;  // refresh
  zelk_ui::Rect search_field;
  zelk_ui::Rect clear_search;  // part of the field, while there is a query
  double title_left = 0;
  double top = 0;  // of the rows' area, under the header and the batch bar
  double scroll = 0;
  std::size_t row_count = 0;                // of the whole list, shown or not
  std::optional<std::size_t> selected_row;  // the row of the selection, shown or not
  std::vector<ListBatchButton> batch;       // in bulk mode
  std::vector<ListRow> rows;
};

}  // namespace mail::pane
