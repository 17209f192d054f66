#pragma once
// A shaped rich-text paragraph addressed by UTF-8 byte offsets, for editors that keep their own
// text as bytes. A thin layer over TextLayout (which counts characters).
#include <memory>
#include <string>
#include <vector>

#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

class RichTextLayout {
 public:
  // Shapes the spans in `style` (bold spans use weight 3), wrapping at `max_width`.
  static RichTextLayout shape_styled(TextRenderer& text, std::vector<TextSpan> spans,
                                     const TextStyle& style, double max_width);

  double width() const { return layout_->size().width; }
  double height() const { return layout_->size().height; }
  // The byte offset nearest to the point (relative to the layout's origin).
  std::size_t hit(double x, double y) const;
  Caret caret(std::size_t byte_offset) const;
  // The byte offset each line starts at, in order.
  std::vector<std::size_t> line_starts() const;
  std::vector<Rect> selection_rects(std::size_t byte_from, std::size_t byte_to) const;
  void draw(Scene& scene, const Affine& t, TextRenderer& text, Point origin,
            const Color& color) const;
  const std::string& text() const { return text_; }

 private:
  RichTextLayout(std::unique_ptr<TextLayout> layout, std::string text)
      : layout_(std::move(layout)), text_(std::move(text)) {}
  std::size_t char_of(std::size_t byte_offset) const;

  std::shared_ptr<TextLayout> layout_;
  std::string text_;
};

}  // namespace zelk_ui
