#include "wysiwyg/block_layout_cache.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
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

// A block longer than this is shaped in pieces.
constexpr std::size_t kWholeBlock = 2048;
// A piece ends at the first line that starts at or after a mark in the text: a place where the 64
// bytes before it hash to a value with its top 9 bits clear, looked for from this far into the
// piece on, and taken this far in when none comes. A mark depends on those 64 bytes alone, so an
// edit moves only the marks near it, and the pieces after it are cut where they were before.
constexpr std::size_t kMinPiece = 512;
constexpr std::size_t kMaxPiece = 2048;
constexpr std::size_t kMarkWindow = 64;
// How far past its mark a piece's text is first shaped to find the line start after the mark.
constexpr std::size_t kLookAhead = 512;

constexpr std::array<std::uint64_t, 256> gear_table() {
  std::array<std::uint64_t, 256> table{};
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (auto& v : table) {
    x += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    v = z ^ (z >> 31);
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> kGear = gear_table();

bool char_starts_at(std::string_view text, std::size_t byte) {
  return byte >= text.size() || (static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80;
}

std::size_t char_start_at_or_after(std::string_view text, std::size_t byte) {
  while (!char_starts_at(text, byte)) ++byte;
  return std::min(byte, text.size());
}

// The first mark at or after `start + kMinPiece`, or the text's end.
std::size_t mark_after(std::string_view text, std::size_t start) {
  const std::size_t first = start + kMinPiece;
  if (first >= text.size()) return text.size();
  std::uint64_t h = 0;
  for (std::size_t i = first - kMarkWindow; i < first; ++i)
    h = (h << 1) + kGear[static_cast<unsigned char>(text[i])];
  const std::size_t last = std::min(start + kMaxPiece, text.size());
  for (std::size_t p = first; p < last; ++p) {
    if ((h >> 55) == 0 && char_starts_at(text, p)) return p;
    h = (h << 1) + kGear[static_cast<unsigned char>(text[p])];
  }
  return char_start_at_or_after(text, last);
}

// The spans' text in [from, to), both on character starts.
std::vector<zelk_ui::TextSpan> slice(const std::vector<zelk_ui::TextSpan>& spans, std::size_t from,
                                     std::size_t to) {
  std::vector<zelk_ui::TextSpan> out;
  std::size_t at = 0;
  for (const auto& s : spans) {
    const std::size_t begin = at, end = at + s.text.size();
    at = end;
    if (end <= from) continue;
    if (begin >= to) break;
    zelk_ui::TextSpan piece = s;
    piece.text =
        s.text.substr(std::max(from, begin) - begin, std::min(to, end) - std::max(from, begin));
    out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace

BlockLayout BlockLayoutCache::shape(zelk_ui::TextRenderer& text,
                                    std::vector<zelk_ui::TextSpan> spans,
                                    const zelk_ui::TextStyle& style, double max_width) {
  last_keys_.clear();
  std::size_t total = 0;
  for (const auto& s : spans) total += s.text.size();
  if (total <= kWholeBlock) {
    auto whole = shape_text(text, std::move(spans), style, max_width);
    const double height = whole.height();
    return BlockLayout({{0, 0, height, whole, whole}}, max_width);
  }
  std::string all;
  all.reserve(total);
  for (const auto& s : spans) all += s.text;
  std::vector<BlockLayout::Piece> pieces;
  double top = 0;
  std::size_t start = 0;
  while (start < total) {
    const std::size_t mark = mark_after(all, start);
    std::size_t end = char_start_at_or_after(all, std::min(total, mark + kLookAhead));
    std::size_t cut = total;
    std::optional<zelk_ui::RichTextLayout> window;
    while (mark < total) {
      window = shape_text(text, slice(spans, start, end), style, max_width);
      // Every line the shaped text starts is one the whole block starts too, but its last: a
      // line cut short by the end of what was shaped might have taken a word from the one above.
      auto starts = window->line_starts();
      if (end < total && !starts.empty()) starts.pop_back();
      const auto found = std::lower_bound(starts.begin(), starts.end(), mark - start);
      if (found != starts.end()) {
        cut = start + *found;
        break;
      }
      if (end == total) break;
      end = char_start_at_or_after(all, std::min(total, start + 2 * (end - start)));
    }
    if (!window) window = shape_text(text, slice(spans, start, total), style, max_width);
    // The piece is as high as its lines: down to the top of the line it ends before, which a
    // selection from there on starts at the left edge of (the rows above it show only margins).
    double height = window->height();
    if (cut < total) {
      height = window->caret(cut - start).y;
      for (const auto& r : window->selection_rects(cut - start, end - start)) {
        if (r.x0 <= 0.5) {
          height = r.y0;
          break;
        }
      }
    }
    auto drawn = cut - start == window->text().size()
                     ? *window
                     : shape_text(text, slice(spans, start, cut), style, max_width);
    pieces.push_back({start, top, height, std::move(drawn), *window});
    top += height;
    start = cut;
  }
  return BlockLayout(std::move(pieces), max_width);
}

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

zelk_ui::RichTextLayout BlockLayoutCache::shape_text(zelk_ui::TextRenderer& text,
                                                     std::vector<zelk_ui::TextSpan> spans,
                                                     const zelk_ui::TextStyle& style,
                                                     double max_width) {
  (void)begin_pass(text);
  const std::uint64_t key = key_of(spans, style, max_width);
  last_keys_.push_back(key);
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

bool BlockLayoutCache::begin_pass(zelk_ui::TextRenderer& text) {
  if (shaping_checked_) return true;
  shaping_checked_ = true;
  Shaping now = shaping_of(text);
  if (shaping_ == now) return true;
  previous_.clear();
  current_.clear();
  shaping_ = now;
  return false;
}

void BlockLayoutCache::keep(const std::vector<std::uint64_t>& keys) {
  for (const std::uint64_t key : keys) {
    if (auto node = previous_.extract(key)) current_.insert(std::move(node));
  }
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
