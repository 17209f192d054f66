/*
 * Draws the editor from what the last layout placed, and never reshapes text. In order, it draws
 * the placeholder when the editor is empty and unfocused, then each visible block's list marker or
 * quote bar, its selection highlight, its text and, in the cursor's block, the caret.
 */
#include <fmt/format.h>

#include "wysiwyg/wysiwyg_editor.hpp"

namespace mail::wysiwyg {

void WysiwygEditor::paint(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                          zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme) const {
  zelk_ui::SceneLayer clip(scene, t, rect_);
  const auto body = theme.typography.style(2);
  if (is_empty() && !focused_) {
    text.draw_text_weighted(scene, t, kEditorPlaceholder, {text_left(), rect_.y0 + 10}, body.size,
                            body.weight, theme.text_tertiary);
  }
  const auto range = selection_range();
  const TextPosition cursor = clamp(cursor_);
  // Uses the smaller count, because blocks may have changed since the last layout.
  const std::size_t n = std::min(placements_.size(), blocks_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const zelk_ui::Rect r = block_rect(i);
    // Clipped away anyway: skipping them keeps a long body as cheap to paint as a short one.
    if (r.y1 < rect_.y0 || r.y0 > rect_.y1) continue;
    const BlockPlacement& p = placements_[i];
    const EditorBlock& block = blocks_[i];
    const double left = text_left();
    switch (block.kind.tag) {
      case BlockTag::BulletItem:
        // The bullet sits 4 px into the list indent; numbers start at the text's left edge.
        text.draw_text_weighted(scene, t, "•", {left + 4, r.y0}, p.style.size, p.style.weight,
                                theme.text_body);
        break;
      case BlockTag::NumberedItem:
        text.draw_text_weighted(scene, t, fmt::format("{}.", p.number), {left, r.y0}, p.style.size,
                                p.style.weight, theme.text_body);
        break;
      case BlockTag::Quote:
        // The quote bar is 3 px wide and as tall as the block.
        scene.fill_rect(t, {left, r.y0, left + 3, r.y0 + p.height}, theme.accent);
        break;
      default:
        break;
    }
    if (range && i >= range->first.block && i <= range->second.block) {
      // The selected character span is turned into bytes for the layout, and its rectangles are
      // moved from block to screen coordinates.
      const auto [from, to] = selected_span_in_block(i, range->first, range->second);
      const auto highlight = theme.accent.multiply_alpha(0.28f);
      for (const auto& s : p.layout.selection_rects(byte_offset_of_char(block.chars, from),
                                                    byte_offset_of_char(block.chars, to)))
        scene.fill_rect(t, s.translated(r.x0, r.y0), highlight);
    }
    // Passes the editor's top and bottom edges relative to the block's top.
    p.layout.draw(scene, t, text, {r.x0, r.y0}, theme.text_body, rect_.y0 - r.y0, rect_.y1 - r.y0);
    if (focused_ && i == cursor.block) {
      // The caret is drawn only while focused, and only once, in the cursor's block.
      if (const auto caret = caret_rect(theme)) scene.fill_rect(t, *caret, theme.accent);
    }
  }
}

}  // namespace mail::wysiwyg
