#pragma once
// The hover tooltip: a small card with one line of text near the pointer, kept inside the window.
#include <string_view>

#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

struct Tooltip {
  static Rect rect_for(TextRenderer& text, const Rect& window, Point pointer,
                       std::string_view label);
  static void paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                    const Rect& window, Point pointer, std::string_view label);
};

}  // namespace zelk_ui
