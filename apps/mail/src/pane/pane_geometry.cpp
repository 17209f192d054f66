// Where a pane's fixed controls sit. b is the pane's bounds and s the clamped layout scale.
#include <algorithm>

#include "pane/pane.hpp"
#include "ui/scale.hpp"

namespace mail::pane {

namespace {
// Room for the magnifier and a few letters of the query.
constexpr double kMinSearchWidth = 100;
}  // namespace

// Example: a usable scale of 6 gives 4, and 0.3 gives 0.5, so every scaled offset below stays
// within an eightfold range.
double Pane::clamped_scale() const {
  return std::clamp(zelk_ui::usable_scale(scale_), 0.5, 4.0);
}

// The fallback is built once, on the first call, and is used until list_metrics_ holds a value.
const ListMetrics& Pane::metrics() const {
  static const ListMetrics fallback = ListMetrics::fallback();
  return list_metrics_ ? *list_metrics_ : fallback;
}

// Prefers the rect recorded in state. Otherwise it uses a 36×36 square 12 in from the pane's
// top-left corner, not scaled.
zelk_ui::Rect Pane::toggle_rect(const MailState& s) const {
  if (s.toggle_rect) return *s.toggle_rect;
  return {bounds_.x0 + 12, bounds_.y0 + 12, bounds_.x0 + 48, bounds_.y0 + 48};
}

// Inset from the pane's left edge, before scaling by the caller. The toggle inset is the toggle's
// right edge plus 4, which is 52 for the default toggle. The list uses it only while the toggle is
// visible (narrow layout or sidebar hidden). The reader uses 118 when it fills a narrow window.
double Pane::leading_inset(const MailState& s) const {
  const double toggle_inset = toggle_rect(s).x1 - bounds_.x0 + 4;
  switch (kind_) {
    case PaneKind::MailSidebar:
      return toggle_inset;
    case PaneKind::MailList:
      return s.narrow_layout || !s.sidebar_shown ? toggle_inset : 20;
    case PaneKind::MailReader:
      return s.narrow_layout && s.detail_shown ? 118 : 20;
  }
  return 20;
}

// A 32-unit square, scaled, starting at the leading inset and 12 units from the top.
zelk_ui::Rect Pane::header_button_rect(const MailState& s) const {
  const double sc = clamped_scale();
  const double x = bounds_.x0 + leading_inset(s) * sc;
  return {x, bounds_.y0 + 12 * sc, x + 32 * sc, bounds_.y0 + 44 * sc};
}

// A square of control_height, 16 in from the right edge and 12 from the top, sized by metrics
// rather than by clamped_scale.
zelk_ui::Rect Pane::trailing_button_rect() const {
  const double size = metrics().control_height;
  return {bounds_.x1 - 16 - size, bounds_.y0 + 12, bounds_.x1 - 16, bounds_.y0 + 12 + size};
}

// The title starts at whichever is further right: 10·sc past the header button, or just past the
// visible toggle (or 20 in when the toggle is hidden).
double Pane::title_left(const MailState& s) const {
  const bool toggle_visible = s.narrow_layout || !s.sidebar_shown;
  const double left_edge = toggle_visible ? toggle_rect(s).x1 + metrics().pad : bounds_.x0 + 20;
  return std::max(header_button_rect(s).x1 + 10 * clamped_scale(), left_edge);
}

zelk_ui::Rect Pane::search_field_rect(const MailState& s) const {
  const double sc = clamped_scale();
  const double x1 = trailing_button_rect().x0 - 10;
  const double width = std::clamp(0.46 * bounds_.width(), 140.0, 230.0);
  // The field gives way to the folder's title down to its smallest width; only below that is
  // the title cut.
  const double title_end = title_left(s) + metrics().folder_title_width + 12 * sc;
  // Worked example with x0 = 0, sc = 1, field right edge x1 = 342 and width 184. If the title ends
  // at 200, the left edge is max(158, 200) = 200, which is within the cap of 342 − 100 = 242, so
  // x0 = 200. If the title ends at 300, the cap gives 242 and the title is cut. The outer max
  // keeps x0 at least leading inset + 70.
  const double x0 = std::max(std::min(std::max(x1 - width, title_end), x1 - kMinSearchWidth * sc),
                             bounds_.x0 + leading_inset(s) + 70);
  const double y0 = bounds_.y0 + 12;
  return {x0, y0, x1, y0 + metrics().control_height};
}

double Pane::header_height() const {
  return metrics().header_height;
}

// In bulk mode the list starts 140·sc lower to leave room for the batch bar. Its three 38·sc rows
// start at 6, 51 and 96, so the last row ends at 134.
double Pane::list_top(const MailState& s) const {
  double top = bounds_.y0 + header_height();
  if (kind_ == PaneKind::MailList && s.bulk_mode) top += 140 * clamped_scale();
  return top;
}

// A two-column grid with an 8·sc gutter. For example, width 300 at sc 1 gives left 14, right 286,
// half 132 and the right column at 154. The third row is a single full-width button, Purge when
// every selected message is known to be in Trash and Trash otherwise, the same rule list_access
// reads out.
std::vector<ListBatchButton> Pane::batch_bar_buttons(const MailState& s) const {
  const double sc = clamped_scale();
  const double top = bounds_.y0 + header_height();
  const double row_h = 38 * sc;
  const double rows[3] = {top + 6 * sc, top + 51 * sc, top + 96 * sc};
  const double left = bounds_.x0 + 14 * sc;
  const double right = bounds_.x1 - 14 * sc;
  const double half = (right - left - 8 * sc) / 2;
  const double right_col = left + half + 8 * sc;
  const auto cell = [&](int row, int col) {
    const double x0 = col == 0 ? left : right_col;
    return zelk_ui::Rect{x0, rows[row], x0 + half, rows[row] + row_h};
  };
  const std::vector<base::Uuid> selected = s.bulk_selected_ids();
  const bool all_trashed =
      !selected.empty() && std::ranges::all_of(selected, [&](const base::Uuid& id) {
        const MailMessage* m = s.store().get(id);
        return m != nullptr && m->folder == FolderRole::Trash;
      });
  std::vector<ListBatchButton> out;
  out.push_back({target::SelectAll{}, cell(0, 0), "Select all"});
  out.push_back({target::Bulk{BulkAction::Archive}, cell(0, 1), "Archive"});
  out.push_back({target::Bulk{BulkAction::MarkRead}, cell(1, 0), "Mark read"});
  out.push_back({target::Bulk{BulkAction::MarkUnread}, cell(1, 1), "Mark unread"});
  if (all_trashed) {
    out.push_back({target::Bulk{BulkAction::Purge},
                   {left, rows[2], right, rows[2] + row_h},
                   "Delete permanently"});
  } else {
    out.push_back({target::Bulk{BulkAction::Trash},
                   {left, rows[2], right, rows[2] + row_h},
                   "Move to Trash"});
  }
  return out;
}

}  // namespace mail::pane
