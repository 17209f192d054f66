/*
 * Lays out and paints a modal card. layout derives the backdrop, panel, header, content and close
 * rectangles from the window bounds and the text metrics. paint_backdrop and dismisses read those
 * same rectangles, so layout must run first for the current bounds.
 */
#include "ui/painters/modal.hpp"

#include <algorithm>

#include "ui/icon_numbers.hpp"

namespace zelk_ui {

namespace {
constexpr double kRadius = 16;
constexpr double kPadding = 24;
constexpr float kTitleSize = 17.0f;
}  // namespace

bool ModalLayout::dismisses(double x, double y) const {
  const Point p{x, y};
  // The close button lies inside the panel, so it is tested before the outside-the-panel rule.
  if (control && control->contains(p)) return true;
  return !panel.contains(p);
}

ModalLayout ModalFrame::layout(const ModalFrame& frame, const Rect& bounds, TextRenderer& text,
                               const Theme& theme) {
  (void)theme;
  ModalLayout out;
  out.backdrop = bounds;
  // Keeps a 16 px margin on each side: an 800 by 600 window holds a 640 by 400 card at 80..720 by
  // 100..500, and a 500 px wide window narrows the card to 468.
  const double w = std::max(0.0, std::min(frame.max_width, bounds.width() - 32));
  const double h = std::max(0.0, std::min(frame.height, bounds.height() - 32));
  const Point c = bounds.center();
  out.panel = {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
  const double header_h = 20 + text.line_height(kTitleSize, 3) + 12;
  out.header = {out.panel.x0, out.panel.y0, out.panel.x1,
                std::min(out.panel.y1, out.panel.y0 + header_h)};
  // The max calls keep the content rectangle from inverting when the panel is shorter than the
  // header plus the bottom margin, or narrower than its padding.
  out.content = {out.panel.x0 + kPadding, out.header.y1,
                 std::max(out.panel.x0 + kPadding, out.panel.x1 - kPadding),
                 std::max(out.header.y1, out.panel.y1 - 20)};
  if (frame.show_close)
    out.control =
        Rect{out.panel.x1 - 16 - 28, out.panel.y0 + 16, out.panel.x1 - 16, out.panel.y0 + 44};
  return out;
}

void ModalFrame::paint_backdrop(Scene& scene, const Affine& t, TextRenderer& text,
                                const Theme& theme, const ModalLayout& layout,
                                const ModalFrame& frame) {
  scene.fill_rect(t, layout.backdrop, theme.scrim);
  if (layout.panel.is_empty()) return;
  scene.fill_shadow(t, layout.panel, kRadius, theme.sheet_shadow);
  scene.fill_round_rect(t, layout.panel, kRadius, theme.panel_background);
  scene.stroke_round_rect(t, layout.panel, kRadius, 1.0, chrome::shell::panel_border(theme));
  // For a 640 px wide panel with the close button, the title gets 640 - 52 - 24 = 564 px before
  // eliding.
  const double right = layout.control ? layout.control->x0 - 8 : layout.panel.x1 - kPadding;
  const std::string title = text.elide_to_width_weighted(
      frame.title, kTitleSize, static_cast<float>(right - layout.panel.x0 - kPadding), 3);
  text.draw_text_weighted(scene, t, title, Point{layout.panel.x0 + kPadding, layout.panel.y0 + 20},
                          kTitleSize, 3, theme.text_primary);
  if (layout.control) {
    if (frame.hover) scene.fill_round_rect(t, *layout.control, 8, theme.hover_fill);
    scene.draw_icon(t, icon::Clear, layout.control->inset(7),
                    frame.hover ? theme.text_primary : theme.text_tertiary);
  }
}

}  // namespace zelk_ui
