#pragma once
// Shaped block layouts kept between frames, keyed by what shapes them (the spans, the text style,
// the wrap width and how the renderer shapes), so one keystroke reshapes only the block it changed
// even when blocks above it were inserted or removed. Layouts used in one pass survive into the
// next; the rest are dropped, so the cache never holds more than one document's worth.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/rich_text.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace mail::wysiwyg {

class BlockLayoutCache {
 public:
  zelk_ui::RichTextLayout shape(zelk_ui::TextRenderer& text, std::vector<zelk_ui::TextSpan> spans,
                                const zelk_ui::TextStyle& style, double max_width);
  // Ends a layout pass: what was not asked for since the previous call is forgotten.
  void finish_pass();
  // How many blocks were shaped (not found) since construction.
  std::size_t shaped() const { return shaped_; }

 private:
  struct Entry {
    std::vector<zelk_ui::TextSpan> spans;
    zelk_ui::TextStyle style;
    double max_width = 0;
    zelk_ui::RichTextLayout layout;
  };
  using Map = std::unordered_map<std::uint64_t, Entry>;

  const Entry* find(const Map& map, std::uint64_t key, const std::vector<zelk_ui::TextSpan>& spans,
                    const zelk_ui::TextStyle& style, double max_width) const;

  // How a renderer shapes: its text scale and what it makes of a sample. A renderer is told
  // apart by this, never by where it lives, so one that replaced another at the same address
  // with other fonts reshapes everything.
  struct Shaping {
    float text_scale = 0;
    zelk_ui::TextMetrics sample;
    bool operator==(const Shaping&) const = default;
  };
  static Shaping shaping_of(zelk_ui::TextRenderer& text);

  Map previous_;
  Map current_;
  std::optional<Shaping> shaping_;
  bool shaping_checked_ = false;  // in this pass
  std::size_t shaped_ = 0;
};

}  // namespace mail::wysiwyg
