/*
 * Places and paints a one-line tooltip card near the pointer. `paint` calls `rect_for` itself, so
 * the card it draws is always where `rect_for` says it is.
 */
#include "ui/painters/tooltip.hpp"

#include <algorithm>

namespace zelk_ui {

namespace {
constexpr float kSize = 12.0f;
constexpr double kPadX = 9, kPadY = 5;
}  // namespace

Rect Tooltip::rect_for(TextRenderer& text, const Rect& window, Point pointer,
                       std::string_view label) {
  const auto m = text.measure(label, kSize);
  // Capped at the window width less a 4 px margin on each side, and never negative.
  const double w = std::min(m.width + 2 * kPadX, std::max(0.0, window.width() - 8));
  const double h = m.height + 2 * kPadY;
  // Below and to the right of the pointer, flipped above or to the left at the window's edges.
  double x0 = pointer.x + 12, y0 = pointer.y + 20;
  // For example, window.x1 800, pointer.x 780 and w 100 give x0 792, past 796 - 100, so x0 becomes
  // max(window.x0 + 4, 696) = 696.
  if (x0 + w > window.x1 - 4) x0 = std::max(window.x0 + 4, window.x1 - 4 - w);
  // Flipped to sit 8 px above the pointer, but never above the window's top margin.
  if (y0 + h > window.y1 - 4) y0 = std::max(window.y0 + 4, pointer.y - 8 - h);
  return {x0, y0, x0 + w, y0 + h};
}

void Tooltip::paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                    const Rect& window, Point pointer, std::string_view label) {
  // An empty label paints nothing at all.
  if (label.empty()) return;
  const Rect r = rect_for(text, window, pointer, label);
  scene.fill_shadow(t, r, 6, theme.popover_shadow);
  scene.fill_round_rect(t, r, 6, theme.header_background);
  scene.stroke_round_rect(t, r, 6, 1.0, theme.border);
  // The card may have been narrowed to fit the window, so the label is elided to the room left
  // inside the padding.
  const std::string shown =
      text.elide_to_width(label, kSize, static_cast<float>(r.width() - 2 * kPadX));
  text.draw_text(scene, t, shown, Point{r.x0 + kPadX, r.y0 + kPadY}, kSize, theme.text_primary);
}

}  // namespace zelk_ui
