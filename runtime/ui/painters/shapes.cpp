/*
 * Thin painting helpers over Scene that fix a radius, an outline width or a line thickness, so
 * every surface draws these shapes the same way.
 */
#include "ui/painters/shapes.hpp"

#include <algorithm>

namespace zelk_ui {

void fill_round(Scene& scene, const Affine& t, const Rect& r, double radius, const Color& c) {
  scene.fill_round_rect(t, r, radius, c);
}

void stroke_round(Scene& scene, const Affine& t, const Rect& r, double radius, double line_width,
                  const Color& c) {
  scene.stroke_round_rect(t, r, radius, line_width, c);
}

void fill_pill(Scene& scene, const Affine& t, const Rect& r, double radius, const Color& c) {
  // A 100 by 24 rectangle with radius 99 is drawn with radius 12.
  scene.fill_round_rect(t, r, std::min(radius, std::min(r.width(), r.height()) / 2), c);
}

void paint_card(Scene& scene, const Affine& t, const Rect& r, double radius, const Color& fill,
                const Color* outline) {
  scene.fill_round_rect(t, r, radius, fill);
  // A null outline paints the fill alone.
  if (outline) scene.stroke_round_rect(t, r, radius, 1.0, *outline);
}

void paint_separator(Scene& scene, const Affine& t, double x0, double x1, double y, double inset,
                     const Color& c) {
  // Nothing is drawn when the insets meet or cross, as with a 20 px span and a 10 px inset.
  if (x1 - inset <= x0 + inset) return;
  // The 1 px band is centred on y.
  scene.fill_rect(t, Rect{x0 + inset, y - 0.5, x1 - inset, y + 0.5}, c);
}

void paint_shadow(Scene& scene, const Affine& t, const Rect& r, double radius,
                  const ShadowStyle& style) {
  scene.fill_shadow(t, r, radius, style);
}

}  // namespace zelk_ui
