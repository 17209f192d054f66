#pragma once
// The initials avatar: a filled circle in the given colour with up to two letters centred on it.
#include <string_view>

#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

struct Avatar {
  // `square` is the avatar's bounding square; the circle fills it.
  static void draw_at(Scene& scene, const Affine& t, const Rect& square, std::string_view initials,
                      const Color& colour, const Theme& theme, TextRenderer& text);
};

}  // namespace zelk_ui
