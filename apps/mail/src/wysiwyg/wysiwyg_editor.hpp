#pragma once
// The compose window's rich-text body editor. A plain value owned by the compose window, which
// calls it on the UI thread: keys and presses edit the document, the toolbar applies styles,
// block kinds and links, and the conversions turn it into HTML and plain text.
//
// Geometry runs in two steps that read the same records: `layout` shapes every block (reusing
// the shaped layout of any block whose content did not change), keeps the caret in view and
// stores each block's place; `paint` and hit testing only read those places and the scroll offset.
// Every position that arrives from outside is clamped to the document before it is used.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/event.hpp"
#include "ui/geometry.hpp"
#include "ui/rich_text.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"
#include "wysiwyg/block_layout.hpp"
#include "wysiwyg/block_layout_cache.hpp"
#include "wysiwyg/editor_document.hpp"

namespace mail::wysiwyg {

struct ActiveStyles {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const ActiveStyles&, const ActiveStyles&) = default;
};

// Where one block was laid out, in content coordinates: the first block's text starts at y = 0,
// before the scroll offset is taken away.
struct BlockPlacement {
  double top = 0;
  double height = 0;
  double indent = 0;
  double max_width = 0;
  int number = 0;  // the item number of a numbered item, else 0
  zelk_ui::TextStyle style;
  BlockLayout layout;
};

inline constexpr std::string_view kEditorPlaceholder = "Write your message…";

class WysiwygEditor {
 public:
  WysiwygEditor();

  // --- Document and positions ---
  const std::vector<EditorBlock>& blocks() const { return blocks_; }
  TextPosition cursor() const { return cursor_; }
  std::optional<TextPosition> anchor() const { return anchor_; }
  // Both clamp to the document; `select` with equal ends selects nothing.
  void set_cursor(TextPosition position);
  void select(TextPosition anchor, TextPosition cursor);
  TextPosition clamp(TextPosition position) const;
  std::optional<std::pair<TextPosition, TextPosition>> selection_range() const;
  std::pair<std::size_t, std::size_t> selected_span_in_block(std::size_t block, TextPosition start,
                                                             TextPosition end) const;
  TextPosition end_position() const;
  bool is_empty() const;

  // --- Editing ---
  // Shortcuts (Bold, Italic, Underline, select all) need Control or Super without Alt: Control
  // with Alt is AltGr on many keyboards and types characters such as @ { } [ ] \ |.
  bool handle_key(const zelk_ui::KeyEvent& event, const zelk_ui::Modifiers& modifiers);
  bool press(double x, double y);
  void place_cursor_at(double x, double y);
  void move_cursor(int direction, bool extend);
  void insert_char(char32_t ch);
  // Pasted text at the caret, replacing the selection: CR LF, CR and LF each end one line (a new
  // block, as Enter makes); other control characters except tab are dropped.
  void insert_text(std::string_view text);
  bool delete_selection();
  void split_block();  // Enter
  void backspace();
  void delete_forward();
  void select_all();
  void toggle_style(TextStyle style);
  ActiveStyles active_styles() const;
  ActiveStyles pending_styles() const { return pending_; }
  void set_block_kind(BlockKind kind);
  BlockKind current_block_kind() const;
  void insert_link(std::string_view url);

  // --- Conversions ---
  std::string to_html() const;
  std::string to_plain_text() const;
  // Replaces the whole document. CR LF, CR and LF each end one line; other control characters
  // except tab are dropped; invalid UTF-8 is repaired.
  void set_plain_text(std::string_view text);
  void append_styled_block(BlockKind kind, const std::vector<StyledRun>& runs);
  // Reads back HTML that `to_html` wrote: any other markup is refused and the document is left
  // unchanged, so a caller can fall back to the plain text it holds.
  std::expected<void, std::string> set_html(std::string_view html);

  // --- Geometry ---
  const zelk_ui::Rect& rect() const { return rect_; }
  void set_rect(const zelk_ui::Rect& rect);
  bool focused() const { return focused_; }
  void set_focused(bool focused) { focused_ = focused; }
  void layout(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme);
  // Draws what the last `layout` placed; clips to the editor's rectangle.
  void paint(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
             const zelk_ui::Theme& theme) const;
  const std::vector<BlockPlacement>& placements() const { return placements_; }
  // The recorded text rectangle of a block on screen (after scrolling).
  zelk_ui::Rect block_rect(std::size_t block) const;
  double scroll_offset() const { return scroll_; }
  double max_scroll() const { return max_scroll_; }
  // Scrolls by `dy` logical pixels (positive: towards the end); answers whether it moved.
  bool scroll_by(double dy);
  // The caret on screen, once laid out.
  std::optional<zelk_ui::Rect> caret_rect(const zelk_ui::Theme& theme) const;

 private:
  // The block, to be changed: its shaped layout is not reused.
  EditorBlock& changed(std::size_t block) {
    blocks_[block].revision = 0;
    return blocks_[block];
  }
  void normalize_positions();
  void cursor_moved();
  void clear_pending() { pending_ = {}; }
  double text_left() const { return rect_.x0 + 12; }
  double content_origin_y() const { return rect_.y0 + 10 - scroll_; }
  void reveal_caret();
  void break_block();

  std::vector<EditorBlock> blocks_;
  TextPosition cursor_;
  std::optional<TextPosition> anchor_;
  zelk_ui::Rect rect_;
  bool focused_ = false;
  ActiveStyles pending_;

  std::vector<BlockPlacement> placements_;
  BlockLayoutCache cache_;
  // The layout of each unchanged block by its revision, as the last passes made it.
  struct LaidOutBlock {
    BlockLayout layout;
    std::vector<std::uint64_t> cache_keys;
    zelk_ui::TextStyle style;
    double max_width = 0;
    zelk_ui::Color link;
  };
  std::unordered_map<std::uint64_t, LaidOutBlock> laid_out_;
  std::uint64_t next_revision_ = 1;
  double scroll_ = 0;
  double max_scroll_ = 0;
  bool caret_needs_reveal_ = false;
};

}  // namespace mail::wysiwyg
