#include "wysiwyg/block_layout_cache.hpp"

#include <bit>
#include <cstring>
#include <string_view>

#include "base/fnv.hpp"

namespace mail::wysiwyg {
namespace {

template <typename T>
std::uint64_t mix(std::uint64_t hash, const T& value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  return base::fnv1a_64(std::string_view(bytes, sizeof(T)), hash);
}

std::uint64_t key_of(const std::vector<zelk_ui::TextSpan>& spans, const zelk_ui::TextStyle& style,
                     double max_width) {
  std::uint64_t h = base::kFnvOffsetBasis;
  for (const auto& s : spans) {
    h = mix(h, s.text.size());
    h = base::fnv1a_64(s.text, h);
    const std::uint8_t flags = static_cast<std::uint8_t>(
        s.bold | (s.italic << 1) | (s.underline << 2) | (s.color.has_value() << 3));
    h = mix(h, flags);
    if (s.color) h = mix(h, *s.color);
  }
  h = mix(h, style.size);
  h = mix(h, style.weight);
  h = mix(h, style.line_spacing);
  return mix(h, std::bit_cast<std::uint64_t>(max_width));
}

}  // namespace

const BlockLayoutCache::Entry* BlockLayoutCache::find(const Map& map, std::uint64_t key,
                                                      const std::vector<zelk_ui::TextSpan>& spans,
                                                      const zelk_ui::TextStyle& style,
                                                      double max_width) const {
  const auto it = map.find(key);
  if (it == map.end()) return nullptr;
  const Entry& e = it->second;
  if (e.max_width != max_width || !(e.style == style) || e.spans != spans) return nullptr;
  return &e;
}

zelk_ui::RichTextLayout BlockLayoutCache::shape(zelk_ui::TextRenderer& text,
                                                std::vector<zelk_ui::TextSpan> spans,
                                                const zelk_ui::TextStyle& style, double max_width) {
  if (!shaping_checked_) {
    Shaping now = shaping_of(text);
    if (shaping_ != now) {
      previous_.clear();
      current_.clear();
      shaping_ = now;
    }
    shaping_checked_ = true;
  }
  const std::uint64_t key = key_of(spans, style, max_width);
  if (const Entry* e = find(current_, key, spans, style, max_width)) return e->layout;
  if (find(previous_, key, spans, style, max_width)) {
    auto node = previous_.extract(key);
    auto layout = node.mapped().layout;
    current_.insert(std::move(node));
    return layout;
  }
  ++shaped_;
  auto layout = zelk_ui::RichTextLayout::shape_styled(text, spans, style, max_width);
  current_.insert_or_assign(key, Entry{std::move(spans), style, max_width, layout});
  return layout;
}

void BlockLayoutCache::finish_pass() {
  previous_ = std::move(current_);
  current_.clear();
  shaping_checked_ = false;
}

BlockLayoutCache::Shaping BlockLayoutCache::shaping_of(zelk_ui::TextRenderer& text) {
  // Ascenders, descenders, narrow and wide glyphs, digits and a bold run.
  return {text.text_scale(), text.measure_weighted("Ag fiWy 0.9", 13, 3)};
}

}  // namespace mail::wysiwyg
