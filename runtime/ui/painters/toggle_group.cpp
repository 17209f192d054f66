/*
 * Lays out, hit-tests and paints a segmented control. `segment_rects` is the single source of
 * segment geometry: `segment_at` and `paint` both rebuild it from the same rectangle and count, so
 * a click lands on the segment that was drawn. `paint` takes its count from `labels.size()`, so a
 * caller hit-testing must pass that same count for the two to agree.
 */
#include "ui/painters/toggle_group.hpp"

#include <algorithm>

namespace zelk_ui {

std::vector<Rect> ToggleGroup::segment_rects(const Rect& r, std::size_t count) {
  std::vector<Rect> out;
  if (count == 0 || r.is_empty()) return out;
  constexpr double kGap = 2;
  // Two pixels are taken off each side and two more go between neighbours. For example, r 100 wide
  // with count 2 gives inner 96 and w = (96 - 2) / 2 = 47, so segments span inner.x0+0..47 and
  // 49..96; `count - 1` cannot wrap because count 0 returned above.
  const Rect inner = r.inset(2);
  const double w =
      (inner.width() - kGap * static_cast<double>(count - 1)) / static_cast<double>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double x0 = inner.x0 + static_cast<double>(i) * (w + kGap);
    out.push_back({x0, inner.y0, x0 + w, inner.y1});
  }
  return out;
}

// A point on the outer inset or on a gap between segments belongs to no segment and yields none.
std::optional<std::size_t> ToggleGroup::segment_at(const Rect& r, std::size_t count, Point p) {
  const auto segs = segment_rects(r, count);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].contains(p)) return i;
  }
  return std::nullopt;
}

void ToggleGroup::paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                        const Rect& r, const std::vector<std::string>& labels, std::size_t selected,
                        std::optional<std::size_t> hovered, double radius) {
  if (r.is_empty()) return;
  scene.fill_round_rect(t, r, radius, theme.control_fill);
  scene.stroke_round_rect(t, r, radius, 1.0, theme.border);
  const auto segs = segment_rects(r, labels.size());
  // The segments sit 2 px inside the outline, so their corners shrink by the same amount to nest
  // inside it, never below a square corner.
  const double inner_radius = std::max(0.0, radius - 2);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    // Selection wins over hover; a `selected` past the last label highlights nothing.
    const bool is_selected = i == selected;
    if (is_selected) {
      scene.fill_round_rect(t, segs[i], inner_radius, theme.selected_fill);
    } else if (hovered == i) {
      scene.fill_round_rect(t, segs[i], inner_radius, theme.hover_fill);
    }
    const int weight = is_selected ? 2 : 0;
    const float size = 12.5f;
    // Measured at the weight it is drawn with, so the bolder selected label is still centred in
    // its segment.
    const auto m = text.measure_weighted(labels[i], size, weight);
    const Point at{segs[i].x0 + (segs[i].width() - m.width) / 2,
                   segs[i].y0 + (segs[i].height() - m.height) / 2};
    text.draw_text_weighted(scene, t, labels[i], at, size, weight,
                            is_selected ? theme.text_primary : theme.text_secondary);
  }
}

}  // namespace zelk_ui
