#pragma once
// A block's shaped text. A long block is shaped in pieces of whole lines, each on its own, so a
// keystroke reshapes the piece it lands in instead of the whole paragraph; the pieces stack into
// the lines the whole paragraph shaped at once would have. Positions are UTF-8 byte offsets into
// the whole block, as in RichTextLayout.
#include <cstddef>
#include <string>
#include <vector>

#include "ui/rich_text.hpp"

namespace mail::wysiwyg {

class BlockLayout {
 public:
  struct Piece {
    std::size_t byte = 0;  // where the piece starts in the block's text
    double top = 0;        // below the block's first line
    double height = 0;
    zelk_ui::RichTextLayout layout;  // the piece's text, to draw
    // Where its characters lie: the text shaped to find where the piece ends, which starts with
    // the piece and may go on past it. Its lines up to the piece's end are the piece's.
    zelk_ui::RichTextLayout metrics;
  };

  // `pieces` holds at least one piece, the first at byte 0, in order, all shaped to wrap at
  // `wrap_width`.
  BlockLayout(std::vector<Piece> pieces, double wrap_width);

  double height() const { return height_; }
  std::string text() const;
  const std::vector<Piece>& pieces() const { return pieces_; }

  std::size_t hit(double x, double y) const;
  zelk_ui::Caret caret(std::size_t byte_offset) const;
  std::vector<zelk_ui::Rect> selection_rects(std::size_t byte_from, std::size_t byte_to) const;
  // Draws the pieces that reach into the rows [visible_top, visible_bottom] below `origin`.
  void draw(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
            zelk_ui::Point origin, const zelk_ui::Color& color, double visible_top,
            double visible_bottom) const;

 private:
  std::size_t piece_at_byte(std::size_t byte_offset) const;
  std::size_t piece_end(std::size_t piece) const;

  std::vector<Piece> pieces_;
  double wrap_width_ = 0;
  double height_ = 0;
};

}  // namespace mail::wysiwyg
