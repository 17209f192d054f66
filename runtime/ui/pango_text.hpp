#pragma once
// The real text renderer: Pango shaping over the system's fonts. One thread at a time: a host
// may build it and paint a first frame on a worker, then hand it to the UI thread.
#include <string>
#include <unordered_map>

#include "ui/cut_layouts.hpp"
#include "ui/pango_support.hpp"
#include "ui/shaped_layouts.hpp"
#include "ui/text_renderer.hpp"

namespace zelk_ui {

class PangoTextRenderer final : public TextRenderer {
 public:
  PangoTextRenderer();

  // Has the painting surfaces the calling thread makes from now on set their text in this
  // renderer's fonts (the thread's default font map). A renderer built on a worker and handed to
  // the UI thread needs it: a scene the UI thread made would otherwise open every font again.
  void use_on_this_thread() const;

  void paint_on(Scene* scene) override;
  TextMetrics measure_weighted(std::string_view text, float size, int weight,
                               std::optional<double> wrap_width = std::nullopt) override;
  std::string elide_to_width_weighted(std::string_view text, float size, float max_width,
                                      int weight) override;
  std::unique_ptr<TextLayout> layout(std::vector<TextSpan> spans, float size, int weight,
                                     std::optional<double> wrap_width) override;

 private:
  static constexpr std::size_t kMaxMeasured = 4096;
  // The most characters of a long text a cut is first looked for in.
  static constexpr std::size_t kElideHead = 256;
  // The fewest: a head is a power of two of characters between the two.
  static constexpr std::size_t kElideHeadMin = 32;

  TextRun plain_run(std::string_view text, float size, int weight,
                    std::optional<double> wrap_width) const;
  // The size of a layout, remembered by what shapes it.
  TextMetrics remember(const std::string& key, PangoLayout* layout);

  base::GObjectPtr<PangoContext> context_;
  // The layouts of the Cairo scene being painted on, if any (see paint_on).
  pango_support::ShapedLayouts* painting_ = nullptr;
  // Sizes of texts already shaped: the same labels and line heights are measured every frame.
  std::unordered_map<std::string, TextMetrics> measured_;
  // Texts cut to a width, shaped once for every width they are cut to.
  pango_support::CutLayouts cuts_;
  std::string key_;  // reused between calls
};

}  // namespace zelk_ui
