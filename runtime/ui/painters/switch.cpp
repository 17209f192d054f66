/*
 * Paints a switch as a pill track whose colour follows the on and hover states, with a round thumb
 * centred half the track height in from the active end.
 */
#include "ui/painters/switch.hpp"

#include <algorithm>

namespace zelk_ui {

void Switch::paint(Scene& scene, const Affine& t, const Theme& theme, const Rect& r, bool on,
                   bool hovered) {
  if (r.is_empty()) return;
  const double h = r.height();
  Color track = on ? theme.accent : theme.badge_background;
  if (hovered) track = on ? theme.accent_hover : Colors::lift(track, 0.6);
  scene.fill_round_rect(t, r, h / 2, track);
  // Leaves a 3 px margin around the thumb: a 20 px high track gets a thumb of radius 7.
  const double thumb = std::max(0.0, h / 2 - 3);
  const double cx = on ? r.x1 - h / 2 : r.x0 + h / 2;
  scene.fill_circle(t, Point{cx, r.y0 + h / 2}, thumb, on ? Colors::white() : theme.text_secondary);
}

}  // namespace zelk_ui
