/*
 * Theme defaults and colour arithmetic. The dark palette sets every colour token and both shadows,
 * while the metrics and typography keep their declared defaults. mix is the one blend that lift
 * and hairline_on build on, and the shell edge helpers build on hairline_on.
 */
#include "ui/theme.hpp"

#include <algorithm>

namespace zelk_ui {

TextStyle Typography::style(int role) const {
  // Out-of-range roles clamp to the nearest end: -1 gives caption (0) and 9 gives display (6).
  return roles[std::clamp(role, 0, 6)];
}

Theme Theme::dark() {
  Theme t;
  t.word = 0x6461726b;  // "dark"
  t.sidebar_background = Color::rgb8(0x17, 0x1a, 0x21);
  t.list_background = Color::rgb8(0x1c, 0x20, 0x28);
  t.panel_background = Color::rgb8(0x21, 0x25, 0x2e);
  t.header_background = Color::rgb8(0x26, 0x2b, 0x35);
  t.scrim = Color::rgb8(0x08, 0x0a, 0x0e, 0.55f);
  t.text_primary = Color::rgb8(0xec, 0xee, 0xf2);
  t.text_secondary = Color::rgb8(0xc2, 0xc7, 0xd1);
  t.text_tertiary = Color::rgb8(0x8d, 0x95, 0xa3);
  t.text_body = Color::rgb8(0xd6, 0xda, 0xe1);
  t.link = Color::rgb8(0x7c, 0xb4, 0xff);
  t.icon_secondary = Color::rgb8(0xa4, 0xab, 0xb8);
  t.icon_muted = Color::rgb8(0x6b, 0x73, 0x80);
  t.icon_disabled = Color::rgb8(0x4b, 0x51, 0x5c);
  t.accent = Color::rgb8(0x4c, 0x8d, 0xf6);
  t.accent_hover = Color::rgb8(0x6a, 0xa2, 0xff);
  t.hover_fill = Color::rgb8(0x2c, 0x32, 0x3d);
  t.selected_fill = Color::rgb8(0x25, 0x36, 0x52);
  t.control_fill = Color::rgb8(0x2a, 0x2f, 0x3a);
  t.border = Color::rgb8(0x3a, 0x41, 0x4e);
  t.border_focus = Color::rgb8(0x4c, 0x8d, 0xf6);
  t.badge_background = Color::rgb8(0x3b, 0x43, 0x52);
  t.danger = Color::rgb8(0xe5, 0x53, 0x4b);
  t.highlight = Color::rgb8(0xf2, 0xb1, 0x3c);
  t.success = Color::rgb8(0x3f, 0xb9, 0x7a);
  t.avatar_tone_1 = Color::rgb8(0x8b, 0x5c, 0xf6);
  t.avatar_tone_2 = Color::rgb8(0x22, 0xa0, 0x6b);
  t.avatar_tone_3 = Color::rgb8(0xe0, 0x6c, 0x3c);
  t.sheet_shadow = ShadowStyle{18.0, 8.0, Color{0, 0, 0, 0.45f}};
  t.popover_shadow = ShadowStyle{10.0, 4.0, Color{0, 0, 0, 0.35f}};
  return t;
}

Color Colors::mix(const Color& a, const Color& b, double t) {
  // t is clamped to 0..1 so the result stays between a and b in every channel, alpha included; t
  // 0.25 from black to white gives 0.25 in each colour channel.
  const auto f = static_cast<float>(std::clamp(t, 0.0, 1.0));
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
          a.a + (b.a - a.a) * f};
}

Color Colors::lift(const Color& c, double amount) {
  // amount 1 becomes mix factor 0.2, so a channel of 0.5 turns into 0.6. Alpha is restored
  // afterwards because white's alpha of 1 would otherwise raise it.
  Color lifted = mix(c, white(), std::clamp(amount, 0.0, 1.0) * 0.2);
  lifted.a = c.a;
  return lifted;
}

Color Colors::hairline_on(const Color& background, int strength) {
  // strength 30 gives factor 30/255 ≈ 0.118. Alpha is forced to 1 so the line is opaque even on a
  // translucent background.
  Color line = mix(background, white(), std::clamp(strength, 0, 255) / 255.0);
  line.a = 1.0f;
  return line;
}

namespace chrome::shell {

Color panel_border(const Theme& theme) {
  return Colors::hairline_on(theme.panel_background, 30);
}

Color edge(const Theme& theme, const Color& background) {
  (void)theme;
  return Colors::hairline_on(background, 22);
}

}  // namespace chrome::shell

}  // namespace zelk_ui
