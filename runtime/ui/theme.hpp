#pragma once
// The toolkit's visual vocabulary: named colour tokens, spacing metrics and text styles. Widgets
// never hard-code a colour; they name a token of the theme they are handed.
#include <cstdint>

#include "ui/geometry.hpp"

namespace zelk_ui {

// A soft drop shadow: blurred by `blur`, moved down by `offset_y`.
struct ShadowStyle {
  double blur = 0;
  double offset_y = 0;
  Color color;
  friend bool operator==(const ShadowStyle&, const ShadowStyle&) = default;
};

struct TextStyle {
  float size = 14;  // logical pixels before the text scale
  int weight = 0;   // 0 regular .. 3 heaviest
  float line_spacing = 1.0f;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Text roles by number: 0 caption, 1 small, 2 body, 3 subtitle, 4 heading 2, 5 heading 1, 6
// display.
struct Typography {
  TextStyle roles[7] = {
      {11.0f, 0, 1.0f}, {12.0f, 0, 1.0f}, {14.0f, 0, 1.0f}, {16.0f, 2, 1.0f},
      {18.0f, 3, 1.0f}, {22.0f, 3, 1.0f}, {28.0f, 3, 1.0f},
  };
  TextStyle style(int role) const;
  friend bool operator==(const Typography&, const Typography&) = default;
};

struct Theme {
  // Identity word: differs between themes so that caches keyed on the theme can tell them apart.
  std::uint32_t word = 0;

  // Surfaces.
  Color sidebar_background;
  Color list_background;
  Color panel_background;
  Color header_background;
  Color scrim;
  // Text.
  Color text_primary;
  Color text_secondary;
  Color text_tertiary;
  Color text_body;
  Color link;
  // Icons.
  Color icon_secondary;
  Color icon_muted;
  Color icon_disabled;
  // Accents and states.
  Color accent;
  Color accent_hover;
  Color hover_fill;
  Color selected_fill;
  Color control_fill;
  Color border;
  Color border_focus;
  Color badge_background;
  Color danger;
  Color highlight;
  Color success;
  Color avatar_tone_1;
  Color avatar_tone_2;
  Color avatar_tone_3;

  // Metrics (logical pixels unless said otherwise).
  double row_padding = 12;
  double line_gap = 4;
  double control_padding = 7;
  double field_spacing = 16;
  double section_spacing = 24;
  double label_column = 24;
  double caret_width = 2;
  // Three paddings of increasing size used by compact, pill and wide controls.
  double padding_small = 8;
  double padding_medium = 10;
  double padding_large = 14;
  float icon_size = 18.0f;
  float text_scale = 1.0f;       // scales text and text-derived sizes
  float interface_scale = 1.0f;  // scales fixed control sizes
  ShadowStyle sheet_shadow;
  ShadowStyle popover_shadow;
  Typography typography;

  static Theme dark();
  friend bool operator==(const Theme&, const Theme&) = default;
};

// Colour arithmetic shared by painters.
struct Colors {
  // Lightens a fill for hover and pressed looks: `amount` 0 keeps it, 1 moves it a fifth of the way
  // to white; alpha is kept.
  static Color lift(const Color& c, double amount);
  // A hairline that reads on `background`; `strength` 0..255 is how far it moves towards white.
  static Color hairline_on(const Color& background, int strength);
  static Color with_alpha(const Color& c, float alpha) { return c.with_alpha(alpha); }
  static Color scale_alpha(const Color& c, float factor) { return c.multiply_alpha(factor); }
  // Linear blend, t = 0 gives a.
  static Color mix(const Color& a, const Color& b, double t);
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
};

namespace chrome::shell {
// The outline of floating panels (sheets, menus, the composer).
Color panel_border(const Theme& theme);
// Edge colour of dividers drawn over `background`.
Color edge(const Theme& theme, const Color& background);
}  // namespace chrome::shell

}  // namespace zelk_ui
