#pragma once
// Texts shaped once for cutting to a width: the text's layout (or its head's, for a long text),
// with the width of each prefix read from it as cuts ask for it. A window edge dragged over widths
// it never had cuts the same texts to a new width every frame; shaping each again for every width
// made such a frame slow. Bounded by entries and by bytes (the text the keys hold and the widths
// read): it starts over when either is full. Internal to the toolkit; one thread at a time.
#include <pango/pangocairo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/gobject_handle.hpp"
#include "ui/text_style.hpp"

namespace zelk_ui::pango_support {

class ShapedLayouts;

class CutLayouts {
 public:
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

  struct Cut {
    base::GObjectPtr<PangoLayout> layout;
    double width = 0;  // logical, of the whole layout
    bool one_line = false;
    // The width of the first n characters where they lie in the one line; NaN until read.
    std::vector<double> prefixes;
  };

  // Layouts are made on `context`, which must outlive this cache.
  explicit CutLayouts(PangoContext* context) : context_(context) {}

  // The run shaped; `fresh` tells whether it was shaped now. Valid until the next call. A run not
  // kept yet is shaped in `drawing` when given (the layouts of the scene being painted), so that
  // a text that fits whole is drawn without being shaped again.
  Cut& get(const TextRun& run, bool& fresh, ShapedLayouts* drawing = nullptr);
  // The width of the first `chars` characters of `text`, the text `cut` was shaped from, on its
  // one line, as Pango's ranges of those characters add up.
  static double prefix_width(Cut& cut, std::string_view text, std::size_t chars);
  // The bytes the kept cuts hold (their keys and the widths read), counted afresh.
  std::size_t bytes() const;

 private:
  PangoContext* context_;
  std::unordered_map<std::string, Cut> entries_;
  std::string key_;  // reused between calls
  std::size_t held_bytes_ = 0;
};

}  // namespace zelk_ui::pango_support
