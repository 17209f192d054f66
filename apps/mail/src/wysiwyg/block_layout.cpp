#include "wysiwyg/block_layout.hpp"

#include <algorithm>

namespace mail::wysiwyg {

BlockLayout::BlockLayout(std::vector<Piece> pieces, double wrap_width)
    : pieces_(std::move(pieces)), wrap_width_(wrap_width) {
  height_ = pieces_.back().top + pieces_.back().height;
}

std::string BlockLayout::text() const {
  std::string out;
  for (const Piece& p : pieces_) out += p.layout.text();
  return out;
}

std::size_t BlockLayout::piece_end(std::size_t piece) const {
  return pieces_[piece].byte + pieces_[piece].layout.text().size();
}

// A byte where one piece ends and the next begins starts a line: it belongs to the later piece.
std::size_t BlockLayout::piece_at_byte(std::size_t byte_offset) const {
  const auto after =
      std::upper_bound(pieces_.begin(), pieces_.end(), byte_offset,
                       [](std::size_t byte, const Piece& p) { return byte < p.byte; });
  return after == pieces_.begin() ? 0 : static_cast<std::size_t>(after - pieces_.begin()) - 1;
}

std::size_t BlockLayout::hit(double x, double y) const {
  const auto below = std::upper_bound(pieces_.begin(), pieces_.end(), y,
                                      [](double v, const Piece& p) { return v < p.top; });
  const std::size_t i =
      below == pieces_.begin() ? 0 : static_cast<std::size_t>(below - pieces_.begin()) - 1;
  const Piece& p = pieces_[i];
  return p.byte + std::min(p.metrics.hit(x, y - p.top), p.layout.text().size());
}

zelk_ui::Caret BlockLayout::caret(std::size_t byte_offset) const {
  const Piece& p = pieces_[piece_at_byte(byte_offset)];
  zelk_ui::Caret c = p.metrics.caret(byte_offset - std::min(byte_offset, p.byte));
  c.y += p.top;
  return c;
}

std::vector<zelk_ui::Rect> BlockLayout::selection_rects(std::size_t byte_from,
                                                        std::size_t byte_to) const {
  std::vector<zelk_ui::Rect> out;
  if (byte_from >= byte_to) return out;
  // The shaper also marks the right margin of every line above the selection's first, as if the
  // selection went on past their ends: rows above the first line are left out.
  const zelk_ui::Caret first = caret(byte_from);
  const double first_row = first.y + first.height / 2;
  for (std::size_t i = piece_at_byte(byte_from); i < pieces_.size(); ++i) {
    const Piece& p = pieces_[i];
    if (p.byte >= byte_to) break;
    const std::size_t end = piece_end(i);
    const std::size_t from = std::max(byte_from, p.byte) - p.byte;
    const std::size_t to = std::min(byte_to, end) - p.byte;
    std::vector<zelk_ui::Rect> rects = p.metrics.selection_rects(from, to);
    // A selection that goes on past the end of a line runs out to the wrap width; past the
    // piece's end it goes on in the next piece. The rects come line by line, those of one line on
    // one row.
    const bool goes_on = byte_to > end;
    for (std::size_t r = 0; r < rects.size(); ++r) {
      zelk_ui::Rect rect = rects[r].translated(0, p.top);
      if (rect.y1 <= first_row) continue;
      const bool last_line = r + 1 == rects.size();
      const bool line_ends = last_line || rects[r + 1].y0 != rects[r].y0;
      if (line_ends && last_line && goes_on) rect.x1 = std::max(rect.x1, wrap_width_);
      out.push_back(rect);
    }
  }
  return out;
}

void BlockLayout::draw(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                       zelk_ui::Point origin, const zelk_ui::Color& color, double visible_top,
                       double visible_bottom) const {
  for (const Piece& p : pieces_) {
    if (p.top > visible_bottom) break;
    if (p.top + p.height < visible_top) continue;
    p.layout.draw(scene, t, text, {origin.x, origin.y + p.top}, color);
  }
}

}  // namespace mail::wysiwyg
