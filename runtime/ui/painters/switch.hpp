#pragma once
// An on/off switch: a pill track with a round thumb at the "on" or "off" end.
#include "ui/scene.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

struct Switch {
  static void paint(Scene& scene, const Affine& t, const Theme& theme, const Rect& r, bool on,
                    bool hovered);
};

}  // namespace zelk_ui
