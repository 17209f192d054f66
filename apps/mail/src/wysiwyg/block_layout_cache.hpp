#pragma once
// Shaped block layouts kept between frames, keyed by what shapes them (the spans, the text style,
// the wrap width and how the renderer shapes), so one keystroke reshapes only the block it changed
// even when blocks above it were inserted or removed. A long block is shaped in pieces of whole
// lines cut where its content says (see block_layout_cache.cpp), so a keystroke in it reshapes the
// piece around the caret and the pieces after it are found again unchanged. Layouts used in one
// pass survive into the next; the rest are dropped, so the cache never holds more than about
// twice one document's worth.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/rich_text.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"
#include "wysiwyg/block_layout.hpp"

namespace mail::wysiwyg {

class BlockLayoutCache {
 public:
  BlockLayout shape(zelk_ui::TextRenderer& text, std::vector<zelk_ui::TextSpan> spans,
                    const zelk_ui::TextStyle& style, double max_width);
  // Starts a layout pass with `text`: answers whether it shapes as the renderer of the last pass
  // did (if not, everything kept is forgotten).
  bool begin_pass(zelk_ui::TextRenderer& text);
  // The keys of the texts the last `shape` shaped or found, and keeping them for this pass as if
  // they had been asked for again.
  const std::vector<std::uint64_t>& last_keys() const { return last_keys_; }
  void keep(const std::vector<std::uint64_t>& keys);
  // Ends a layout pass: what was not asked for or kept since the previous call is forgotten.
  void finish_pass();
  // How many texts (blocks, or pieces of long ones) were shaped (not found) since construction.
  std::size_t shaped() const { return shaped_; }

 private:
  struct Entry {
    std::vector<zelk_ui::TextSpan> spans;
    zelk_ui::TextStyle style;
    double max_width = 0;
    zelk_ui::RichTextLayout layout;
  };
  using Map = std::unordered_map<std::uint64_t, Entry>;

  zelk_ui::RichTextLayout shape_text(zelk_ui::TextRenderer& text,
                                     std::vector<zelk_ui::TextSpan> spans,
                                     const zelk_ui::TextStyle& style, double max_width);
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
  std::vector<std::uint64_t> last_keys_;
};

}  // namespace mail::wysiwyg
