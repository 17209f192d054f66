/*
 * Maps a button face to fill, outline and label colours from the theme, then paints a rounded
 * button with a centred label. The tone only affects the tonal variant. Variants above 3 paint as
 * outlined, and tones above 4 take the neutral colour.
 */
#include "ui/painters/button.hpp"

namespace zelk_ui {

namespace {

Color tone_colour(const Theme& theme, std::uint8_t value) {
  switch (value) {
    case 1:
      return theme.accent;
    case 2:
      return theme.success;
    case 3:
      return theme.highlight;
    case 4:
      return theme.danger;
    default:
      return theme.text_primary;
  }
}

}  // namespace

ButtonColors ButtonFace::colors(const Theme& theme, bool hovered) const {
  switch (variant) {
    case 1: {
      const Color fg = tone_colour(theme, value);
      // Tone 0 keeps the plain control fill; any other tone mixes 18 percent of the tone colour
      // into it, and hover lifts the result further.
      const Color base =
          value == 0 ? theme.control_fill : Colors::mix(theme.control_fill, fg, 0.18);
      return {Colors::lift(base, hovered ? 0.72 : 0.35),
              Colors::lift(theme.border, hovered ? 0.5 : 0.0), fg};
    }
    case 2:
      // The label takes the list background colour so it stands against the danger fill.
      return {hovered ? Colors::lift(theme.danger, 0.5) : theme.danger, theme.danger,
              theme.list_background};
    case 3:
      return {hovered ? theme.accent_hover : theme.accent,
              hovered ? theme.accent_hover : theme.accent, Colors::white()};
    default:
      return {hovered ? Colors::lift(theme.control_fill, 0.55) : theme.control_fill, theme.border,
              theme.text_primary};
  }
}

void Button::paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                   const Rect& r, std::string_view label, ButtonFace face, double radius,
                   float label_size, bool hovered) {
  if (r.is_empty()) return;
  const ButtonColors c = face.colors(theme, hovered);
  scene.fill_round_rect(t, r, radius, c.fill);
  scene.stroke_round_rect(t, r, radius, 1.0, c.outline);
  if (label.empty()) return;
  const TextMetrics m = text.measure_weighted(label, label_size, 2);
  // Centres the measured text box in r; a label wider than r starts left of it.
  const Point at{r.x0 + (r.width() - m.width) / 2, r.y0 + (r.height() - m.height) / 2};
  text.draw_text_weighted(scene, t, label, at, label_size, 2, c.foreground);
}

}  // namespace zelk_ui
