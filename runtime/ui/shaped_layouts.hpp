#pragma once
// Shaped Pango layouts kept by what shapes them (the spans with their styles, the size, the weight
// and the wrapping), so that a text drawn or measured again on a later frame is not shaped again.
// Where it is drawn and in which paragraph colour play no part. Bounded by entries and by the text
// they hold (a shaped layout costs tens of bytes a character), in two generations of as many
// entries and half the text each (base::GenerationalMap): the texts a frame draws stay when a
// window edge dragged over new widths fills it, instead of all being shaped again.
// Internal to the toolkit; UI thread only.
#include <pango/pangocairo.h>

#include <cstddef>
#include <string>

#include "base/generational_map.hpp"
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

  struct TextBytes {
    std::size_t operator()(const std::string& key, const Entry& entry) const {
      return key.size() + entry.text.size();  // the key holds the text once more
    }
  };

  PangoContext* context_;
  base::GenerationalMap<std::string, Entry, std::hash<std::string>, TextBytes> entries_{
      kMaxEntries, kMaxTextBytes};
  std::string key_;  // reused between calls
};

}  // namespace zelk_ui::pango_support
