/*
 * Edits the block list and moves the caret. The cursor and the optional anchor together make the
 * selection, and normalize_positions restores one empty block whenever the list is empty.
 * Insertions, splits and deletions first remove any selection, then change blocks through
 * changed(), which zeroes a block's revision so the next layout reshapes it. Moves between
 * characters go through UTF-8 byte offsets, because the text_selection boundary helpers work on
 * bytes. Pending styles give typed text its bold, italic and underline when nothing is selected;
 * they are cleared when the cursor moves or a block breaks.
 */
#include <algorithm>
#include <map>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "ui/text_selection.hpp"
#include "wysiwyg/wysiwyg_editor.hpp"

namespace mail::wysiwyg {
namespace {

// Moves chars[from, to) of `source` to the end of `target`; each moved character keeps its URL,
// which gets an entry of its own in the receiving block's links.
void move_chars(EditorBlock& source, std::size_t from, std::size_t to, EditorBlock& target) {
  // Maps each source link index to its index in the target, so characters that share a URL in the
  // source still share one entry in the target. For example, if the target already holds 2 links,
  // source link 0 becomes 2.
  std::map<std::size_t, std::size_t> remapped;
  for (std::size_t i = from; i < to; ++i) {
    StyledChar c = source.chars[i];
    if (c.link) {
      if (*c.link < source.links.size()) {
        auto [it, fresh] = remapped.try_emplace(*c.link, target.links.size());
        if (fresh) target.links.push_back(source.links[*c.link]);
        c.link = it->second;
      } else {
        // An index outside the source table drops the link rather than copying a bad index.
        c.link.reset();
      }
    }
    target.chars.push_back(c);
  }
  // The erase comes after the copy loop, so the indices from..to stay valid while they are read.
  source.chars.erase(source.chars.begin() + static_cast<std::ptrdiff_t>(from),
                     source.chars.begin() + static_cast<std::ptrdiff_t>(to));
}

bool has_style(const StyledChar& c, TextStyle style) {
  switch (style) {
    case TextStyle::Bold:
      return c.bold;
    case TextStyle::Italic:
      return c.italic;
    case TextStyle::Underline:
      return c.underline;
  }
  return false;
}

void set_style(StyledChar& c, TextStyle style, bool value) {
  switch (style) {
    case TextStyle::Bold:
      c.bold = value;
      break;
    case TextStyle::Italic:
      c.italic = value;
      break;
    case TextStyle::Underline:
      c.underline = value;
      break;
  }
}

// Underline breaks out to the return below the switch, so every path yields a reference.
bool& pending_flag(ActiveStyles& s, TextStyle style) {
  switch (style) {
    case TextStyle::Bold:
      return s.bold;
    case TextStyle::Italic:
      return s.italic;
    case TextStyle::Underline:
      break;
  }
  return s.underline;
}

}  // namespace

// Starts with one empty paragraph, because clamp and end_position read blocks_.size() - 1 and
// back().
WysiwygEditor::WysiwygEditor() : blocks_(1) {}

TextPosition WysiwygEditor::clamp(TextPosition p) const {
  // Needs at least one block; otherwise size() - 1 wraps around.
  p.block = std::min(p.block, blocks_.size() - 1);
  p.offset = std::min(p.offset, blocks_[p.block].chars.size());
  return p;
}

// Run before an edit reads through the positions, so the cursor and the anchor index an existing
// block and character.
void WysiwygEditor::normalize_positions() {
  if (blocks_.empty()) blocks_.emplace_back();
  cursor_ = clamp(cursor_);
  if (anchor_) anchor_ = clamp(*anchor_);
}

void WysiwygEditor::cursor_moved() {
  // The flag is read by the next layout, which scrolls the caret into view and then clears it.
  caret_needs_reveal_ = true;
}

void WysiwygEditor::set_cursor(TextPosition position) {
  cursor_ = clamp(position);
  anchor_.reset();
  cursor_moved();
}

void WysiwygEditor::select(TextPosition anchor, TextPosition cursor) {
  anchor_ = clamp(anchor);
  cursor_ = clamp(cursor);
  cursor_moved();
}

std::optional<std::pair<TextPosition, TextPosition>> WysiwygEditor::selection_range() const {
  // An anchor equal to the cursor means no selection. So do two positions that clamp to the same
  // place: in a 5-character block, {0,9} and {0,5} both become {0,5}.
  if (!anchor_ || *anchor_ == cursor_) return std::nullopt;
  const TextPosition a = clamp(*anchor_), c = clamp(cursor_);
  if (a == c) return std::nullopt;
  return a < c ? std::pair{a, c} : std::pair{c, a};
}

std::pair<std::size_t, std::size_t> WysiwygEditor::selected_span_in_block(std::size_t block,
                                                                          TextPosition start,
                                                                          TextPosition end) const {
  // Blocks strictly between start and end are selected whole. For start {1,3} and end {3,2}, block
  // 1 gives [3,len), block 2 gives [0,len) and block 3 gives [0,2); max keeps the span from
  // inverting.
  const std::size_t len = block < blocks_.size() ? blocks_[block].chars.size() : 0;
  const std::size_t from = block == start.block ? std::min(start.offset, len) : 0;
  const std::size_t to = block == end.block ? std::min(end.offset, len) : len;
  return {from, std::max(from, to)};
}

TextPosition WysiwygEditor::end_position() const {
  return {blocks_.size() - 1, blocks_.back().chars.size()};
}

bool WysiwygEditor::is_empty() const {
  return std::all_of(blocks_.begin(), blocks_.end(),
                     [](const EditorBlock& b) { return b.chars.empty(); });
}

void WysiwygEditor::move_cursor(int direction, bool extend) {
  normalize_positions();
  // Extending keeps the anchor at the position from before the first extended move.
  if (extend && !anchor_) anchor_ = cursor_;
  if (!extend) anchor_.reset();
  const EditorBlock& block = blocks_[cursor_.block];
  const std::string text = block.text();
  // The boundary helpers take bytes, so the offset goes to bytes and the result comes back to
  // characters through char_index_of_byte.
  const std::size_t byte = byte_offset_of_char(block.chars, cursor_.offset);
  if (direction > 0) {
    if (cursor_.offset < block.chars.size()) {
      cursor_.offset =
          char_index_of_byte(block.chars, zelk_ui::text_selection::next_char_boundary(text, byte));
    } else if (cursor_.block + 1 < blocks_.size()) {
      // At a block's end a right move goes to the start of the next block; at the end of the last
      // block it stays put.
      cursor_ = {cursor_.block + 1, 0};
    }
  } else if (direction < 0) {
    if (cursor_.offset > 0) {
      cursor_.offset =
          char_index_of_byte(block.chars, zelk_ui::text_selection::prev_char_boundary(text, byte));
    } else if (cursor_.block > 0) {
      cursor_ = {cursor_.block - 1, blocks_[cursor_.block - 1].chars.size()};
    }
  }
  clear_pending();
  cursor_moved();
}

void WysiwygEditor::insert_char(char32_t ch) {
  // Typed text replaces the selection. It takes the pending styles and never a link.
  delete_selection();
  normalize_positions();
  StyledChar c;
  c.ch = ch;
  c.bold = pending_.bold;
  c.italic = pending_.italic;
  c.underline = pending_.underline;
  auto& chars = changed(cursor_.block).chars;
  chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(cursor_.offset), c);
  ++cursor_.offset;
  cursor_moved();
}

bool WysiwygEditor::delete_selection() {
  normalize_positions();
  const auto range = selection_range();
  if (!range) return false;
  const auto [start, end] = *range;
  if (start.block == end.block) {
    auto& chars = changed(start.block).chars;
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(start.offset),
                chars.begin() + static_cast<std::ptrdiff_t>(end.offset));
  } else {
    // The first block keeps its kind, and the last block's tail is appended to it. The move must
    // come before the erase, because the erase removes the last block and invalidates the
    // reference.
    EditorBlock& first = changed(start.block);
    first.chars.resize(start.offset);
    EditorBlock& last = blocks_[end.block];
    move_chars(last, end.offset, last.chars.size(), first);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(start.block) + 1,
                  blocks_.begin() + static_cast<std::ptrdiff_t>(end.block) + 1);
  }
  cursor_ = start;
  anchor_.reset();
  cursor_moved();
  return true;
}

void WysiwygEditor::split_block() {
  delete_selection();
  normalize_positions();
  EditorBlock& block = blocks_[cursor_.block];
  // Enter in an empty list item ends the list by turning the item into a paragraph instead of
  // adding another item.
  if (block.kind.is_list() && block.chars.empty()) {
    changed(cursor_.block).kind = BlockKind::paragraph();
    cursor_moved();
    return;
  }
  break_block();
}

void WysiwygEditor::insert_text(std::string_view text) {
  delete_selection();
  normalize_positions();
  const std::u32string chars = base::utf8::decode(base::utf8::repair(text));
  // Each line goes in with one insertion, so a long paste into a long block stays linear.
  std::vector<StyledChar> line;
  const auto flush = [&] {
    auto& block = changed(cursor_.block).chars;
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(cursor_.offset), line.begin(),
                 line.end());
    cursor_.offset += line.size();
    line.clear();
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\r' || c == U'\n') {
      // CR LF counts as one break: "a\r\nb" gives two blocks and "a\r\rb" gives three.
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      // The pending line must land in the current block before break_block moves the text after
      // the cursor into a new block.
      flush();
      break_block();
    } else if (c == U'\t' || !is_control_char(c)) {
      StyledChar sc;
      sc.ch = c;
      sc.bold = pending_.bold;
      sc.italic = pending_.italic;
      sc.underline = pending_.underline;
      line.push_back(sc);
    }
  }
  flush();
  cursor_moved();
}

void WysiwygEditor::break_block() {
  EditorBlock& block = changed(cursor_.block);
  EditorBlock tail;
  // The new block continues a list; after any other kind, such as a heading, it becomes a
  // paragraph.
  tail.kind = block.kind.is_list() ? block.kind : BlockKind::paragraph();
  move_chars(block, cursor_.offset, block.chars.size(), tail);
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(cursor_.block) + 1, std::move(tail));
  cursor_ = {cursor_.block + 1, 0};
  clear_pending();
  cursor_moved();
}

void WysiwygEditor::backspace() {
  if (delete_selection()) return;
  normalize_positions();
  if (cursor_.offset > 0) {
    EditorBlock& block = changed(cursor_.block);
    // Erases everything from the boundary that prev_char_boundary reports up to the cursor.
    const std::size_t byte = byte_offset_of_char(block.chars, cursor_.offset);
    const std::size_t from = char_index_of_byte(
        block.chars, zelk_ui::text_selection::prev_char_boundary(block.text(), byte));
    block.chars.erase(block.chars.begin() + static_cast<std::ptrdiff_t>(from),
                      block.chars.begin() + static_cast<std::ptrdiff_t>(cursor_.offset));
    cursor_.offset = from;
  } else if (cursor_.block > 0) {
    EditorBlock& previous = changed(cursor_.block - 1);
    // The join point is taken before the move, so the cursor ends between the two joined texts;
    // the previous block's kind wins.
    const std::size_t joined_at = previous.chars.size();
    EditorBlock& block = blocks_[cursor_.block];
    move_chars(block, 0, block.chars.size(), previous);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(cursor_.block));
    cursor_ = {cursor_.block - 1, joined_at};
  }
  cursor_moved();
}

void WysiwygEditor::delete_forward() {
  // With no selection it selects one step to the right and deletes it. At a block's end that joins
  // the next block; at the document's end nothing is selected and nothing is deleted.
  if (!selection_range()) move_cursor(+1, true);
  delete_selection();
}

void WysiwygEditor::select_all() {
  anchor_ = TextPosition{0, 0};
  cursor_ = end_position();
  cursor_moved();
}

void WysiwygEditor::toggle_style(TextStyle style) {
  normalize_positions();
  const auto range = selection_range();
  if (!range) {
    // With nothing selected the style is toggled for the next typed text only.
    bool& flag = pending_flag(pending_, style);
    flag = !flag;
    return;
  }
  const auto [start, end] = *range;
  // Removes the style only when every selected character has it, so a half-bold selection becomes
  // all bold.
  bool all = true;
  for (std::size_t b = start.block; b <= end.block && all; ++b) {
    const auto [from, to] = selected_span_in_block(b, start, end);
    for (std::size_t i = from; i < to; ++i) {
      if (!has_style(blocks_[b].chars[i], style)) {
        all = false;
        break;
      }
    }
  }
  for (std::size_t b = start.block; b <= end.block; ++b) {
    const auto [from, to] = selected_span_in_block(b, start, end);
    for (std::size_t i = from; i < to; ++i) set_style(changed(b).chars[i], style, !all);
  }
}

ActiveStyles WysiwygEditor::active_styles() const {
  const auto range = selection_range();
  if (!range) return pending_;
  const auto [start, end] = *range;
  // Reports a style as active only if every selected character has it. A selection with no
  // characters, such as one from a block's end to the next block's start, reports the pending
  // styles.
  ActiveStyles s{true, true, true};
  bool any = false;
  for (std::size_t b = start.block; b <= end.block; ++b) {
    const auto [from, to] = selected_span_in_block(b, start, end);
    for (std::size_t i = from; i < to; ++i) {
      const StyledChar& c = blocks_[b].chars[i];
      any = true;
      s.bold = s.bold && c.bold;
      s.italic = s.italic && c.italic;
      s.underline = s.underline && c.underline;
    }
  }
  return any ? s : pending_;
}

void WysiwygEditor::set_block_kind(BlockKind kind) {
  normalize_positions();
  std::size_t first = cursor_.block, last = cursor_.block;
  if (const auto range = selection_range()) {
    first = range->first.block;
    last = range->second.block;
  }
  // Applying the kind that all affected blocks already have turns them back into paragraphs.
  // BlockKind's equality compares levels only for headings.
  const bool all = std::all_of(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                               blocks_.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                               [&](const EditorBlock& b) { return b.kind == kind; });
  for (std::size_t b = first; b <= last; ++b) changed(b).kind = all ? BlockKind::paragraph() : kind;
}

BlockKind WysiwygEditor::current_block_kind() const {
  return blocks_[clamp(cursor_).block].kind;
}

void WysiwygEditor::insert_link(std::string_view url) {
  // A link target is one line of visible characters: control characters would break the block.
  std::string target;
  for (char32_t c : base::utf8::decode(base::utf8::repair(url)))
    if (!is_control_char(c)) base::utf8::append(target, c);
  // A URL that is blank after trimming adds nothing.
  if (base::unicode::trim(target).empty()) return;
  normalize_positions();
  const bool typed_in = !selection_range();
  // With no selection the URL is typed at the caret and then selected. The text is non-empty, so
  // the selection below exists.
  if (typed_in) {
    const TextPosition begin = cursor_;
    for (char32_t c : base::utf8::decode(target)) insert_char(c);
    anchor_ = begin;
  }
  const auto [start, end] = *selection_range();
  for (std::size_t b = start.block; b <= end.block; ++b) {
    EditorBlock& block = changed(b);
    // Each block gets its own entry, because link indices point into the holding block's table.
    const std::size_t index = block.links.size();
    block.links.push_back(target);
    const auto [from, to] = selected_span_in_block(b, start, end);
    for (std::size_t i = from; i < to; ++i) {
      block.chars[i].link = index;
      block.chars[i].underline = true;
    }
  }
  // The URL typed in for the user is not left selected: the next key would replace the link.
  if (typed_in) anchor_.reset();
}

}  // namespace mail::wysiwyg
