#include "ui/painters/avatar.hpp"

#include <algorithm>

namespace zelk_ui {

void Avatar::draw_at(Scene& scene, const Affine& t, const Rect& square, std::string_view initials,
                     const Color& colour, const Theme& theme, TextRenderer& text) {
  (void)theme;
  const double side = std::min(square.width(), square.height());
  if (side <= 0) return;
  const Point c = square.center();
  scene.fill_circle(t, c, side / 2, colour);
  if (initials.empty()) return;
  // Letters are sized from the circle, not from the text scale, so they always fit.
  const float size = static_cast<float>(side * 0.4) / text.text_scale();
  const TextMetrics m = text.measure_weighted(initials, size, 2);
  text.draw_text_weighted(scene, t, initials, Point{c.x - m.width / 2, c.y - m.height / 2}, size, 2,
                          Colors::white());
}

}  // namespace zelk_ui
