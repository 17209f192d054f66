/*
 * Caches shaped text layouts keyed by a byte string that encodes a run's style and spans. get()
 * builds the key into a reused member buffer, looks it up, and makes and stores a layout only on a
 * miss. text_bytes() sums a per-entry size over the whole cache.
 */
#include "ui/shaped_layouts.hpp"

#include <cstring>

#include "ui/pango_support.hpp"

namespace zelk_ui::pango_support {

namespace {

// Copies the object's raw bytes through memcpy; keys are compared only as byte strings.
template <class T>
void append_bytes(std::string& out, const T& value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

}  // namespace

// Each span's text is preceded by its length, so that no two runs collide.
void shape_key(const TextRun& run, std::string& out) {
  out.clear();
  append_bytes(out, run.size);
  append_bytes(out, run.weight);
  // The flag is written apart from the width, so "no width" and a width of 0.0 give different
  // keys.
  append_bytes(out, run.wrap_width.has_value());
  append_bytes(out, run.wrap_width.value_or(0.0));
  for (const TextSpan& span : run.spans) {
    // Flag bits are bold 1, italic 2, underline 4 and colour 8; a bold, coloured span gives 9.
    const char flags = static_cast<char>((span.bold ? 1 : 0) | (span.italic ? 2 : 0) |
                                         (span.underline ? 4 : 0) | (span.color ? 8 : 0));
    out += flags;
    if (span.color) {
      append_bytes(out, span.color->r);
      append_bytes(out, span.color->g);
      append_bytes(out, span.color->b);
      append_bytes(out, span.color->a);
    }
    append_bytes(out, span.text.size());
    out += span.text;
  }
}

ShapedLayouts::Shaped ShapedLayouts::get(const TextRun& run) {
  // shape_key clears key_ first, so the buffer can be reused across calls.
  shape_key(run, key_);
  Entry* entry = entries_.find(key_);
  if (entry == nullptr) {
    Entry made;
    // make_layout also fills made.text, which is returned alongside the layout.
    made.layout = make_layout(context_, run, made.text);
    entry = &entries_.insert(key_, std::move(made));
  }
  return {entry->layout.get(), &entry->text};
}

std::size_t ShapedLayouts::text_bytes() const {
  std::size_t bytes = 0;
  entries_.for_each(
      [&](const std::string& key, const Entry& entry) { bytes += TextBytes{}(key, entry); });
  return bytes;
}

}  // namespace zelk_ui::pango_support
