/*
 * Splits a body into records of byte offset, length and height. Heights are estimated in prepare
 * and made exact as lines come into view. A prefix sum of line tops, rebuilt lazily, finds lines
 * by vertical position. prepare must run first: measure and each return at once without a key.
 * Both must get the body that prepare split, and they skip any record that runs past its end. Any
 * height change marks the prefix dirty, and the next query rebuilds it.
 */
#include "pane/body_lines.hpp"

#include <algorithm>
#include <cmath>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "ui/text_renderer.hpp"

namespace mail::pane {

void BodyLines::prepare(zelk_ui::TextRenderer& text, std::string_view body, const Key& key) {
  // With the same message, version, scale and style, the records and their exact heights are kept.
  if (key_ == key) return;
  key_ = key;
  lines_.clear();
  const BodyLineStyle& st = key.style;
  const double line_h = text.line_height(st.size, st.weight);
  // Average advance over the 26 lowercase letters; the estimated width is code points times this.
  // E.g. 400 code points at 7 px make 2800 px, which at a wrap of 700 gives 4 rows.
  const double advance =
      text.measure_weighted("abcdefghijklmnopqrstuvwxyz", st.size, st.weight).width / 26;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    // A CR before the LF is dropped, so CRLF bodies split the same way as LF bodies.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (base::unicode::trim(line).empty()) {
      // Blank lines start out exact, so measure never shapes them and each never paints them.
      lines_.push_back({start, line.size(), st.blank_advance, true, true});
    } else {
      // A hostile line of megabytes is shown as pieces, so no frame shapes more than one piece
      // per visible row. A long paragraph is an ordinary line too: its pieces end after a space
      // where there is one, so that no word is broken in two.
      std::size_t from = 0;
      while (from < line.size()) {
        std::size_t length = std::min(kMaxPieceBytes, line.size() - from);
        if (from + length < line.size()) {
          const std::size_t space = line.substr(from, length).find_last_of(" \t");
          // Breaks after the last space only when it lies in the second half of the piece, so a
          // piece never shrinks below half. E.g. with length 2048, a space at 1500 gives a
          // 1501-byte piece.
          if (space != std::string_view::npos && space + 1 >= length / 2) length = space + 1;
        }
        // Steps back over UTF-8 continuation bytes so that no piece ends inside a character; the
        // length stays at least 1.
        while (from + length < line.size() && length > 1 &&
               (static_cast<unsigned char>(line[from + length]) & 0xC0) == 0x80) {
          --length;
        }
        const std::string_view piece = line.substr(from, length);
        const double width = static_cast<double>(base::utf8::count(piece)) * advance;
        // At least one row; the wrap width is kept at 1 or more so the division never divides by
        // zero.
        const double rows = std::max(1.0, std::ceil(width / std::max(st.wrap, 1.0)));
        lines_.push_back(
            {start + from, length, std::max(rows * line_h, st.min_height) + st.gap, false, false});
        from += length;
      }
    }
    // A body that ends in '\n' still yields a final empty line before the loop stops.
    if (end == body.size()) break;
    start = end + 1;
  }
  prefix_dirty_ = true;
}

void BodyLines::rebuild_prefix() const {
  if (!prefix_dirty_) return;
  // tops_ has one more entry than there are lines, so tops_.back() is the total height.
  tops_.resize(lines_.size() + 1);
  double y = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    tops_[i] = y;
    y += lines_[i].height;
  }
  tops_[lines_.size()] = y;
  prefix_dirty_ = false;
}

double BodyLines::total_height() const {
  rebuild_prefix();
  return tops_.empty() ? 0 : tops_.back();
}

void BodyLines::visit(zelk_ui::TextRenderer& text, std::string_view body, double from, double to,
                      const std::function<void(std::string_view, double)>& paint) {
  measure(text, body, from, to);
  each(body, from, to, paint);
}

void BodyLines::measure(zelk_ui::TextRenderer& text, std::string_view body, double from,
                        double to) {
  if (!key_ || lines_.empty()) return;
  const BodyLineStyle& st = key_->style;
  // Measure what shows first, so that the positions painted are exact from the top of the range.
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass can change heights and shift the lines below them, so a second pass picks up
    // lines that moved into the range; it stops early when nothing changed.
    rebuild_prefix();
    // The last top is left out of the search; the line before the first top greater than `from` is
    // the one that contains `from`.
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, from);
    std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
    bool changed = false;
    for (; i < lines_.size() && tops_[i] < to; ++i) {
      Line& l = lines_[i];
      // Skips lines that are already exact, and any record that runs past a body shorter than the
      // one prepared.
      if (l.exact || l.start + l.length > body.size()) continue;
      const auto m =
          text.measure_weighted(body.substr(l.start, l.length), st.size, st.weight, st.wrap);
      l.height = std::max(m.height, st.min_height) + st.gap;
      l.exact = true;
      changed = true;
    }
    if (changed) prefix_dirty_ = true;
    if (!changed) break;
  }
}

void BodyLines::each(std::string_view body, double from, double to,
                     const std::function<void(std::string_view, double)>& paint) const {
  if (!key_ || lines_.empty()) return;
  rebuild_prefix();
  auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, from);
  std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
  for (; i < lines_.size() && tops_[i] < to; ++i) {
    const Line& l = lines_[i];
    // Blank lines take up space but are never painted.
    if (l.blank || l.start + l.length > body.size()) continue;
    paint(body.substr(l.start, l.length), tops_[i]);
  }
}

}  // namespace mail::pane
