#pragma once
// Push buttons. A face is a variant (0 outlined, 1 tonal, 2 destructive, 3 primary) and a tone
// value (0 neutral, 1 accent, 2 success, 3 highlight, 4 danger) that tints the tonal variant.
#include <cstdint>
#include <string_view>

#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

struct ButtonColors {
  Color fill;
  Color outline;
  Color foreground;
};

struct ButtonFace {
  std::uint8_t variant = 0;
  std::uint8_t value = 0;

  static constexpr ButtonFace outlined() { return {0, 0}; }
  static constexpr ButtonFace tonal(std::uint8_t tone = 0) { return {1, tone}; }
  static constexpr ButtonFace destructive() { return {2, 0}; }
  static constexpr ButtonFace primary() { return {3, 0}; }

  ButtonColors colors(const Theme& theme, bool hovered) const;
};

struct Button {
  // Paints the face over `r` and centres `label` (may be empty for icon buttons) at `label_size`,
  // weight 2.
  static void paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                    const Rect& r, std::string_view label, ButtonFace face, double radius,
                    float label_size, bool hovered);
};

}  // namespace zelk_ui
