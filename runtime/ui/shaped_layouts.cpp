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

void ShapedLayouts::make_room(std::size_t bytes) {
  if (newer_.size() < kMaxEntries && newer_bytes_ + bytes <= kMaxTextBytes / 2) return;
  older_ = std::move(newer_);
  older_bytes_ = newer_bytes_;
  newer_.clear();
  newer_bytes_ = 0;
  // A text longer than a generation's budget is kept alone.
  if (older_bytes_ + bytes > kMaxTextBytes) {
    older_.clear();
    older_bytes_ = 0;
  }
}

ShapedLayouts::Shaped ShapedLayouts::get(const TextRun& run) {
  shape_key(run, key_);
  auto found = newer_.find(key_);
  if (found == newer_.end()) {
    Entries::node_type node = older_.extract(key_);
    if (node.empty()) {
      Entry entry;
      entry.layout = make_layout(context_, run, entry.text);
      Entries fresh;
      node = fresh.extract(fresh.emplace(key_, std::move(entry)).first);
    } else {
      older_bytes_ -= bytes_of(node.key(), node.mapped());
    }
    const std::size_t bytes = bytes_of(node.key(), node.mapped());
    make_room(bytes);
    newer_bytes_ += bytes;
    found = newer_.insert(std::move(node)).position;
  }
  return {found->second.layout.get(), &found->second.text};
}

std::size_t ShapedLayouts::text_bytes() const {
  std::size_t bytes = 0;
  for (const Entries* generation : {&newer_, &older_}) {
    for (const auto& [key, entry] : *generation) bytes += bytes_of(key, entry);
  }
  return bytes;
}

}  // namespace zelk_ui::pango_support
