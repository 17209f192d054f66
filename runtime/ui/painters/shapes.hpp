#pragma once
// Small painting helpers every surface uses: rounded fills and outlines, pills, cards, separators
// and shadows, all in the caller's transform.
#include "ui/scene.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

void fill_round(Scene& scene, const Affine& t, const Rect& r, double radius, const Color& c);
void stroke_round(Scene& scene, const Affine& t, const Rect& r, double radius, double line_width,
                  const Color& c);
// A fully rounded surface: the radius is limited to half the shorter side.
void fill_pill(Scene& scene, const Affine& t, const Rect& r, double radius, const Color& c);
// A filled rounded rectangle with an optional 1 px outline.
void paint_card(Scene& scene, const Affine& t, const Rect& r, double radius, const Color& fill,
                const Color* outline = nullptr);
// A 1 px horizontal line at y from x0 + inset to x1 - inset.
void paint_separator(Scene& scene, const Affine& t, double x0, double x1, double y, double inset,
                     const Color& c);
void paint_shadow(Scene& scene, const Affine& t, const Rect& r, double radius,
                  const ShadowStyle& style);

}  // namespace zelk_ui
