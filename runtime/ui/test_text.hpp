#pragma once
// A deterministic text renderer for geometry tests: every character advances by the same amount
// for a given size and weight, and a line is 1.25 x the size tall, so layouts reproduce exact
// numbers on any machine, with no font installed.
#include "ui/text_renderer.hpp"

namespace zelk_ui {

class TestTextRenderer final : public TextRenderer {
 public:
  // Advance of one character: size x (0.5 + 0.02 x weight).
  static double advance(float size, int weight);
  static double line_height_for(float size) { return 1.25 * size; }

  TextMetrics measure_weighted(std::string_view text, float size, int weight,
                               std::optional<double> wrap_width = std::nullopt) override;
  std::string elide_to_width_weighted(std::string_view text, float size, float max_width,
                                      int weight) override;
  std::unique_ptr<TextLayout> layout(std::vector<TextSpan> spans, float size, int weight,
                                     std::optional<double> wrap_width) override;
};

}  // namespace zelk_ui
