/*
 * Wraps a TextLayout that counts in characters and presents byte offsets into the joined, repaired
 * text kept in `text_`. Each method converts at this boundary: byte offsets become character
 * offsets going in, and characters become bytes coming out.
 */
#include "ui/rich_text.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace zelk_ui {

RichTextLayout RichTextLayout::shape_styled(TextRenderer& text, std::vector<TextSpan> spans,
                                            const TextStyle& style, double max_width) {
  std::string all;
  for (auto& s : spans) {
    // Spans are repaired here so `text_` holds the same bytes the layout shapes, keeping offset
    // conversions in step.
    s.text = base::utf8::repair(s.text);
    all += s.text;
  }
  // The width is raised to at least 1 so the layout always gets a positive wrap width.
  auto layout = text.layout(std::move(spans), style.size, style.weight, std::max(1.0, max_width));
  return RichTextLayout(std::move(layout), std::move(all));
}

std::size_t RichTextLayout::char_of(std::size_t byte_offset) const {
  // A byte offset past the end counts every character.
  return base::utf8::count(std::string_view(text_).substr(0, std::min(byte_offset, text_.size())));
}

std::size_t RichTextLayout::hit(double x, double y) const {
  return base::utf8::byte_offset(text_, layout_->hit_char(Point{x, y}));
}

Caret RichTextLayout::caret(std::size_t byte_offset) const {
  return layout_->caret_at_char(char_of(byte_offset));
}

std::vector<std::size_t> RichTextLayout::line_starts() const {
  std::vector<std::size_t> out = layout_->line_starts();
  // Both ascend, so one walk through the text converts them all.
  std::size_t chars = 0, bytes = 0;
  for (std::size_t& start : out) {
    // Each start is reached from the previous one rather than from the beginning. For example,
    // character starts 0, 5 and 9 advance by 0, 5 and 4 characters from the bytes already walked.
    bytes += base::utf8::byte_offset(std::string_view(text_).substr(bytes), start - chars);
    chars = start;
    start = bytes;
  }
  return out;
}

std::vector<Rect> RichTextLayout::selection_rects(std::size_t byte_from,
                                                  std::size_t byte_to) const {
  return layout_->selection_rects(char_of(byte_from), char_of(byte_to));
}

void RichTextLayout::draw(Scene& scene, const Affine& t, TextRenderer& text, Point origin,
                          const Color& color) const {
  text.draw_layout(scene, t, *layout_, origin, color);
}

}  // namespace zelk_ui
