/*
 * Places a transient toast as a pill 40 px high, centred horizontally 24 px above the window's
 * bottom edge. It paints the toast with an icon and a tint chosen by kind, all faded by the given
 * opacity.
 */
#include "ui/painters/toast.hpp"

#include <algorithm>

#include "ui/icon_numbers.hpp"

namespace zelk_ui {

namespace {
constexpr float kTextSize = 12.5f;
constexpr double kHeight = 40;
}  // namespace

Rect Toast::rect_for(TextRenderer& text, const Rect& window, std::string_view message) {
  // The width is the text width plus 62 for the icon and padding, capped at the window width minus
  // 32: a 200 px message gives a 262 px toast.
  const double w =
      std::min(text.measure(message, kTextSize).width + 62, std::max(0.0, window.width() - 32));
  const double cx = window.center().x;
  return {cx - w / 2, window.y1 - 24 - kHeight, cx + w / 2, window.y1 - 24};
}

void Toast::paint_transient(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                            const Rect& window, std::string_view message, ToastKind kind,
                            float opacity) {
  if (message.empty() || window.is_empty() || opacity <= 0) return;
  const Rect r = rect_for(text, window, message);
  Color tint = theme.text_secondary;
  int glyph = icon::Check;
  switch (kind) {
    case ToastKind::Progress:
      tint = theme.accent;
      glyph = icon::Refresh;
      break;
    case ToastKind::Info:
      tint = theme.success;
      glyph = icon::Check;
      break;
    case ToastKind::Warning:
      tint = theme.highlight;
      glyph = icon::Warning;
      break;
    case ToastKind::Error:
      tint = theme.danger;
      glyph = icon::Warning;
      break;
  }
  // The layer covers the pill grown by 24 px on each side so the shadow fades with it, and the
  // opacity is clamped to 0..1.
  SceneLayer layer(scene, t, r.inset(-24), 0, std::clamp(opacity, 0.0f, 1.0f));
  scene.fill_shadow(t, r, kHeight / 2, theme.popover_shadow);
  scene.fill_round_rect(t, r, kHeight / 2, Colors::lift(theme.header_background, 0.3));
  scene.stroke_round_rect(t, r, kHeight / 2, 1.0, Colors::mix(theme.border, tint, 0.45));
  scene.draw_icon(t, glyph, Rect{r.x0 + 16, r.y0 + 12, r.x0 + 32, r.y0 + 28}, tint);
  const double lh = text.line_height(kTextSize);
  // Text starts 42 px in and is elided to the width minus 56, which leaves room for the icon on
  // the left and 14 px on the right.
  const std::string shown =
      text.elide_to_width(message, kTextSize, static_cast<float>(r.width() - 56));
  text.draw_text(scene, t, shown, Point{r.x0 + 42, r.y0 + (kHeight - lh) / 2}, kTextSize,
                 theme.text_primary);
}

}  // namespace zelk_ui
