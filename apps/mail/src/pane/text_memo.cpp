#include "pane/text_memo.hpp"

#include <functional>

#include "base/utf8.hpp"
#include "draw/text_helpers.hpp"

namespace mail::pane {

std::size_t TextMemo::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<std::string>{}(k.text);
  // Each field is folded into the string's hash with a hash_combine-style mix, so keys that differ
  // only in size, width or weight hash apart.
  const auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<float>{}(k.text_scale));
  mix(std::hash<float>{}(k.size));
  mix(std::hash<double>{}(k.width));
  mix(std::hash<int>{}(k.weight));
  mix(k.longer ? 1 : 0);
  return h;
}

void TextMemo::follow(zelk_ui::TextRenderer& text) {
  // The weighted metrics of a fixed sample at size 13 stand for the renderer's shaping. A change
  // in them or in the scale clears every entry.
  const Shaping now{text.text_scale(), text.measure_weighted("Ag fiWy 0.9", 13, 3)};
  if (shaping_ == now) return;
  entries_.clear();
  shaping_ = now;
}

TextMemo::Entry& TextMemo::slot(Key key, bool& fresh) {
  Entry* kept = entries_.find(key);
  fresh = kept == nullptr;
  return fresh ? entries_.insert(std::move(key), Entry{}) : *kept;
}

std::string TextMemo::elide(zelk_ui::TextRenderer& text, std::string_view s, float size,
                            double max_width, int weight) {
  bool fresh = false;
  // The key keeps only the first kMaxShownChars characters plus a flag for longer input. Two long
  // strings sharing that prefix therefore share one cut.
  const std::string_view head = base::utf8::take(s, draw::kMaxShownChars);
  Entry& e =
      slot({text.text_scale(), size, max_width, weight, std::string(head), head.size() < s.size()},
           fresh);
  if (fresh) e.cut = draw::elide_to_width(text, s, size, max_width, weight);
  return e.cut;
}

zelk_ui::TextMetrics TextMemo::measure(zelk_ui::TextRenderer& text, std::string_view s, float size,
                                       int weight) {
  bool fresh = false;
  // Width -1 marks a measurement, so a measurement never collides with a cut of the same text.
  Entry& e = slot({text.text_scale(), size, -1, weight, std::string(s), false}, fresh);
  if (fresh) e.metrics = text.measure_weighted(s, size, weight);
  return e.metrics;
}

}  // namespace mail::pane
