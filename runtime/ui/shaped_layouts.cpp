#include "ui/shaped_layouts.hpp"

#include <cstring>

#include "ui/pango_support.hpp"

namespace zelk_ui::pango_support {

namespace {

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
  append_bytes(out, run.wrap_width.has_value());
  append_bytes(out, run.wrap_width.value_or(0.0));
  for (const TextSpan& span : run.spans) {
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
  shape_key(run, key_);
  auto found = entries_.find(key_);
  if (found == entries_.end()) {
    Entry entry;
    entry.layout = make_layout(context_, run, entry.text);
    // The key holds the text once more.
    const std::size_t bytes = key_.size() + entry.text.size();
    if (entries_.size() >= kMaxEntries || held_bytes_ + bytes > kMaxTextBytes) {
      entries_.clear();
      held_bytes_ = 0;
    }
    held_bytes_ += bytes;
    found = entries_.emplace(key_, std::move(entry)).first;
  }
  return {found->second.layout.get(), &found->second.text};
}

std::size_t ShapedLayouts::text_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [key, entry] : entries_) bytes += key.size() + entry.text.size();
  return bytes;
}

}  // namespace zelk_ui::pango_support
