/*
 * Lays out blocks and maps between them and the screen. layout gives each block a style and indent
 * from its kind and the theme, and reuses a saved shaped layout when the block's revision is
 * nonzero and its width, style and link colour match. It then stacks the blocks into placements in
 * content coordinates. Screen y is rect.y0 + 10 + top - scroll, and the caret rectangle, scroll
 * bounds and press hit testing all read these placements.
 */
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "wysiwyg/wysiwyg_editor.hpp"

namespace mail::wysiwyg {
namespace {

struct BlockLook {
  zelk_ui::TextStyle style;
  double indent = 0;
};

BlockLook look_of(const BlockKind& kind, const zelk_ui::Theme& theme) {
  const auto& type = theme.typography;
  switch (kind.tag) {
    case BlockTag::Heading:
      // Level 1 uses style 5 and level 2 uses style 4 at weight 3; any other level, including 0 or
      // 4, falls to style 2 at weight 2.
      if (kind.level == 1) return {type.style(5), 0};
      if (kind.level == 2) {
        auto s = type.style(4);
        s.weight = 3;
        return {s, 0};
      } else {
        auto s = type.style(2);
        s.weight = 2;
        return {s, 0};
      }
    case BlockTag::BulletItem:
    case BlockTag::NumberedItem:
      // The list indent leaves room for the bullet or number that paint draws at the text's left
      // edge.
      return {type.style(2), 22};
    case BlockTag::Quote:
      return {type.style(2), 16};
    case BlockTag::Paragraph:
      break;
  }
  return {type.style(2), 0};
}

std::vector<zelk_ui::TextSpan> spans_of(const EditorBlock& block, const zelk_ui::Theme& theme) {
  std::vector<zelk_ui::TextSpan> spans;
  const auto& chars = block.chars;
  for (std::size_t i = 0; i < chars.size();) {
    std::size_t j = i + 1;
    while (j < chars.size() && chars[j].same_format(chars[i])) ++j;
    zelk_ui::TextSpan span;
    span.text.reserve(j - i);
    for (std::size_t k = i; k < j; ++k) {
      const char32_t c = chars[k].ch;
      if (c < 0x80) {
        span.text.push_back(static_cast<char>(c));
      } else {
        base::utf8::append(span.text, c);
      }
    }
    span.bold = chars[i].bold;
    span.italic = chars[i].italic;
    // Linked runs are always underlined and drawn in the theme's link colour, whatever their own
    // underline flag says.
    span.underline = chars[i].underline || chars[i].link.has_value();
    if (chars[i].link) span.color = theme.link;
    spans.push_back(std::move(span));
    i = j;
  }
  // An empty block still gets one empty span, so it is laid out like a block with text and can
  // show the caret.
  if (spans.empty()) spans.push_back(zelk_ui::TextSpan::plain({}));
  return spans;
}

}  // namespace

void WysiwygEditor::set_rect(const zelk_ui::Rect& rect) {
  rect_ = rect;
}

void WysiwygEditor::layout(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme) {
  normalize_positions();
  placements_.clear();
  placements_.reserve(blocks_.size());
  // Leaves 24 px of horizontal padding, 12 of them on the left (see text_left), and never goes
  // below 40.
  const double available = std::max(rect_.width() - 24, 40.0);
  double top = 0;
  int counter = 1;
  // Blocks that did not change since the last pass keep their layouts and hand the cache the
  // texts they were shaped from, so a long document costs a keystroke little more than a short
  // one: only what changed is turned into spans and looked up.
  if (!cache_.begin_pass(text)) laid_out_.clear();
  // Prunes entries for revisions no block still holds, once there are more than twice the blocks
  // plus 16; with 10 blocks, pruning starts at 37 entries.
  if (laid_out_.size() > 2 * blocks_.size() + 16) {
    std::unordered_map<std::uint64_t, LaidOutBlock> kept;
    for (const EditorBlock& block : blocks_) {
      if (const auto it = laid_out_.find(block.revision); it != laid_out_.end()) kept.insert(*it);
    }
    laid_out_ = std::move(kept);
  }
  for (EditorBlock& block : blocks_) {
    const BlockLook look = look_of(block.kind, theme);
    const double max_width = std::max(available - look.indent, 1.0);
    const LaidOutBlock* kept = nullptr;
    // Revision 0 marks a changed or new block. A width, style or link colour change also forces
    // reshaping.
    if (const auto it = laid_out_.find(block.revision);
        block.revision != 0 && it != laid_out_.end() && it->second.max_width == max_width &&
        it->second.style == look.style && it->second.link == theme.link) {
      kept = &it->second;
      cache_.keep(kept->cache_keys);
    }
    if (kept == nullptr) {
      LaidOutBlock fresh{
          .layout = cache_.shape(text, spans_of(block, theme), look.style, max_width),
          .cache_keys = cache_.last_keys(),
          .style = look.style,
          .max_width = max_width,
          .link = theme.link};
      // Each reshape takes a new revision; the old entry stays in laid_out_ until pruning.
      block.revision = next_revision_++;
      kept = &laid_out_.insert_or_assign(block.revision, std::move(fresh)).first->second;
    }
    auto shaped = kept->layout;
    int number = 0;
    // Consecutive numbered items count 1, 2, 3; any other block restarts the count.
    if (block.kind.tag == BlockTag::NumberedItem) {
      number = counter++;
    } else {
      counter = 1;
    }
    const double height = shaped.height();
    placements_.push_back(
        BlockPlacement{top, height, look.indent, max_width, number, look.style, std::move(shaped)});
    top += height + (block.kind.tag == BlockTag::Heading ? 10 : 6);
  }
  cache_.finish_pass();
  // There is at least one placement, because normalize_positions left at least one block.
  const BlockPlacement& last = placements_.back();
  // Adds 10 px of padding at the top and 10 at the bottom: if content ends at 500 and the rect is
  // 300 high, max_scroll is 220.
  max_scroll_ = std::max(0.0, last.top + last.height + 20 - rect_.height());
  // Reveals the caret only after a cursor move, so scrolling with the wheel is not undone on the
  // next layout.
  if (caret_needs_reveal_) reveal_caret();
  caret_needs_reveal_ = false;
  scroll_ = std::clamp(scroll_, 0.0, max_scroll_);
}

void WysiwygEditor::reveal_caret() {
  if (cursor_.block >= placements_.size()) return;
  const BlockPlacement& p = placements_[cursor_.block];
  const auto caret =
      p.layout.caret(byte_offset_of_char(blocks_[cursor_.block].chars, cursor_.offset));
  const double top = p.top + caret.y;
  // Content y = top shows at rect.y0 + 10 + top - scroll; keep the whole caret 10 px inside.
  const double lowest = top + caret.height + 20 - rect_.height();
  // Clamps scroll between the lowest value that shows the caret's bottom and the caret's top. With
  // top 400, caret height 20 and rect height 300, lowest is 140, so scroll 0 becomes 140.
  scroll_ = std::min(std::max(scroll_, lowest), top);
}

bool WysiwygEditor::scroll_by(double dy) {
  // Rejects NaN and infinities, which clamp would otherwise pass through.
  if (!std::isfinite(dy)) return false;
  const double next = std::clamp(scroll_ + dy, 0.0, max_scroll_);
  if (next == scroll_) return false;
  scroll_ = next;
  return true;
}

zelk_ui::Rect WysiwygEditor::block_rect(std::size_t block) const {
  if (block >= placements_.size()) return {};
  const BlockPlacement& p = placements_[block];
  const double x0 = text_left() + p.indent;
  const double y0 = content_origin_y() + p.top;
  return {x0, y0, x0 + p.max_width, y0 + p.height};
}

std::optional<zelk_ui::Rect> WysiwygEditor::caret_rect(const zelk_ui::Theme& theme) const {
  const TextPosition c = clamp(cursor_);
  if (c.block >= placements_.size()) return std::nullopt;
  const zelk_ui::Rect r = block_rect(c.block);
  const auto caret =
      placements_[c.block].layout.caret(byte_offset_of_char(blocks_[c.block].chars, c.offset));
  return zelk_ui::Rect{r.x0 + caret.x, r.y0 + caret.y, r.x0 + caret.x + theme.caret_width,
                       r.y0 + caret.y + caret.height};
}

void WysiwygEditor::place_cursor_at(double x, double y) {
  anchor_.reset();
  // Uses the smaller count, because placements come from the last layout and blocks may have
  // changed since.
  const std::size_t n = std::min(placements_.size(), blocks_.size());
  TextPosition hit{0, 0};
  if (n > 0) {
    std::size_t best = 0;
    double best_distance = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
      const zelk_ui::Rect r = block_rect(i);
      // Takes the vertical distance to the block, 0 inside it; a tie goes to the earlier block.
      const double d = y < r.y0 ? r.y0 - y : y > r.y1 ? y - r.y1 : 0.0;
      if (d < best_distance) {
        best_distance = d;
        best = i;
      }
    }
    const zelk_ui::Rect r = block_rect(best);
    // Clamps the point to the block's top-left, so a click in the left margin lands at the line's
    // start.
    const std::size_t byte =
        placements_[best].layout.hit(std::max(0.0, x - r.x0), std::max(0.0, y - r.y0));
    hit = {best, char_index_of_byte(blocks_[best].chars, byte)};
  }
  cursor_ = clamp(hit);
  clear_pending();
  cursor_moved();
}

bool WysiwygEditor::press(double x, double y) {
  if (!rect_.contains({x, y})) return false;
  focused_ = true;
  place_cursor_at(x, y);
  return true;
}

}  // namespace mail::wysiwyg
