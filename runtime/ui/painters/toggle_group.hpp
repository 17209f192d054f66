#pragma once
// A row of mutually exclusive segments (one selected), as used for a two-way choice.
#include <optional>
#include <string>
#include <vector>

#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

struct ToggleGroup {
  // Equal segments across `r`, 2 px apart.
  static std::vector<Rect> segment_rects(const Rect& r, std::size_t count);
  static void paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                    const Rect& r, const std::vector<std::string>& labels, std::size_t selected,
                    std::optional<std::size_t> hovered, double radius);
  // The segment containing `p`, or none.
  static std::optional<std::size_t> segment_at(const Rect& r, std::size_t count, Point p);
};

}  // namespace zelk_ui
