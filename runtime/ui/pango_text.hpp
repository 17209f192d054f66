#pragma once
// The real text renderer: Pango shaping over the system's fonts. UI thread only.
#include "ui/pango_support.hpp"
#include "ui/text_renderer.hpp"

namespace zelk_ui {

class PangoTextRenderer final : public TextRenderer {
 public:
  PangoTextRenderer();

  TextMetrics measure_weighted(std::string_view text, float size, int weight,
                               std::optional<double> wrap_width = std::nullopt) override;
  std::string elide_to_width_weighted(std::string_view text, float size, float max_width,
                                      int weight) override;
  std::unique_ptr<TextLayout> layout(std::vector<TextSpan> spans, float size, int weight,
                                     std::optional<double> wrap_width) override;

 private:
  base::GObjectPtr<PangoContext> context_;
};

}  // namespace zelk_ui
