#pragma once
// Shaped Pango layouts kept by what shapes them (the spans with their styles, the size, the weight
// and the wrapping), so that a text drawn or measured again on a later frame is not shaped again.
// Where it is drawn and in which paragraph colour play no part. Bounded by entries and by the text
// they hold (a shaped layout costs tens of bytes a character), in two generations of as many
// entries and half the text each (so the texts a frame draws may be as many as ever):
// when the newer is full it becomes the older and the older is dropped, and a layout found in the
// older moves to the newer. The texts a frame draws thus stay when a window edge dragged over new
// widths fills the cache, instead of all being shaped again on the frame after it started over.
// Internal to the toolkit; UI thread only.
#include <pango/pangocairo.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "base/gobject_handle.hpp"
#include "ui/text_style.hpp"

namespace zelk_ui::pango_support {

// Everything make_layout reads from a run but its position and paragraph colour, as one key into
// `out`; different runs never share a key.
void shape_key(const TextRun& run, std::string& out);

class ShapedLayouts {
 public:
  static constexpr std::size_t kMaxEntries = 1024;
  // Every keystroke in a long paragraph is a new text of its whole length: counted by entries
  // alone, a 50 KB paragraph would keep about 2 MB of shaping per key typed until the thousandth.
  static constexpr std::size_t kMaxTextBytes = 2 * 1024 * 1024;

  struct Shaped {
    PangoLayout* layout = nullptr;      // valid until the next call
    const std::string* text = nullptr;  // the layout's text, as make_layout concatenated it
  };

  // Layouts are made on `context`, which must outlive this cache.
  explicit ShapedLayouts(PangoContext* context) : context_(context) {}

  Shaped get(const TextRun& run);
  // The bytes of text the kept layouts hold, with their keys, counted afresh.
  std::size_t text_bytes() const;

 private:
  struct Entry {
    base::GObjectPtr<PangoLayout> layout;
    std::string text;
  };

  using Entries = std::unordered_map<std::string, Entry>;
  static std::size_t bytes_of(const std::string& key, const Entry& entry) {
    return key.size() + entry.text.size();  // the key holds the text once more
  }
  // Makes room in the newer generation for an entry of `bytes`.
  void make_room(std::size_t bytes);

  PangoContext* context_;
  Entries newer_;
  Entries older_;
  std::string key_;  // reused between calls
  // The bytes each generation holds, kept up to date.
  std::size_t newer_bytes_ = 0;
  std::size_t older_bytes_ = 0;
};

}  // namespace zelk_ui::pango_support
