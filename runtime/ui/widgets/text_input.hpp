#pragma once
// An editable text field, single-line or multi-line. Its text lives in the widget (callers set and
// read it); every position in it counts characters (Unicode scalar values), never bytes. Focus is
// given by the owner or by a click inside; a focused field takes typing, Backspace/Delete,
// Home/End, the arrow keys (Shift extends the selection) and Control+A. A secret field paints
// bullets and never exposes its value to assistive technology.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/text_renderer.hpp"
#include "ui/widget.hpp"

namespace zelk_ui {

// What a field holds; the numbers are stable because callers store them as one byte.
enum class InputKind : std::uint8_t {
  Plain = 0,
  Text = 1,
  Multiline = 2,
  Username = 3,
  Email = 4,
  Host = 5,
  Url = 6,
  Search = 7,
  Port = 8,
  Password = 9,
};

class TextInput final : public Widget {
 public:
  explicit TextInput(InputKind kind = InputKind::Text, std::string_view text = {});
  // A bare single-line field whose owner paints the box around it (the text area only).
  static TextInput local();
  static TextInput multiline();

  TextInput&& with_placeholder(std::string text) && {
    placeholder_ = std::move(text);
    return std::move(*this);
  }
  TextInput&& with_access_label(std::string text) && {
    access_label_ = std::move(text);
    return std::move(*this);
  }
  TextInput&& with_semantic_id(std::string id) && {
    semantic_id_ = std::move(id);
    return std::move(*this);
  }

  InputKind kind() const { return kind_; }
  void set_kind(InputKind kind);
  bool is_multiline() const { return kind_ == InputKind::Multiline; }
  bool secret() const { return secret_; }
  void set_secret(bool secret);
  // Whether the field paints its own box (fill and outline) around the text.
  bool framed() const { return framed_; }
  void set_framed(bool framed);
  const std::string& placeholder() const { return placeholder_; }
  void set_placeholder(std::string text);

  const std::string& text() const { return text_; }
  // Invalid UTF-8 is repaired; a single-line field turns line breaks into spaces. The caret goes
  // to the end and the selection is dropped, unless the text is the one the field already holds.
  void set_text(std::string_view text);
  std::size_t char_count() const { return chars_.size(); }

  bool focused() const { return focused_; }
  void set_focus(bool focused);
  void focus() { set_focus(true); }
  void unfocus() { set_focus(false); }

  std::size_t caret() const { return caret_; }
  // The selected range [from, to) in characters, none when nothing is selected.
  std::optional<std::pair<std::size_t, std::size_t>> selection() const;
  std::string selected_text() const;
  void set_caret(std::size_t position);
  void select(std::size_t anchor, std::size_t caret);
  void select_all();

  // Places the field in `r` without the layout tree (callers that compute their own rectangles).
  void apply_layout_external(const Rect& r);

  std::string_view type_name() const override { return "zelk_ui::TextInput"; }
  std::string_view widget_name() const override { return "TextInput"; }
  NodeId build_layout(LayoutTree& tree, const Theme& theme) override;
  void apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) override;
  void draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
            DrawContext& cx) override;
  void handle_event(const Event& event, const Modifiers& modifiers, zelk_document::Document& doc,
                    bool& handled, double scale) override;
  Rect bounds_rect() const override { return bounds_; }
  std::optional<CursorShape> hit_child(Point point) const override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(const SemanticAction& action, zelk_document::Document& doc) override;
  std::optional<Rect> focus_rect() const override;
  bool is_dirty() const override { return dirty_; }
  void clear_dirty() override { dirty_ = false; }

 private:
  bool handle_key(const KeyEvent& key, const Modifiers& modifiers);
  void insert(std::u32string_view chars);
  bool erase_selection();
  void move_caret(std::size_t position, bool extend);
  std::size_t line_start(std::size_t position) const;
  std::size_t line_end(std::size_t position) const;
  std::size_t vertical_neighbour(std::size_t position, int direction) const;
  std::size_t char_at(Point p) const;
  std::string display_text() const;
  void text_changed();

  InputKind kind_;
  bool secret_ = false;
  bool framed_ = true;
  std::string placeholder_;
  std::string access_label_;
  std::string semantic_id_;

  std::u32string chars_;
  std::string text_;  // chars_ as UTF-8
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;  // equal to caret_ when nothing is selected
  bool focused_ = false;
  bool dragging_ = false;
  Point pointer_;

  Rect bounds_;
  // Painted geometry kept for pointer hits: the text's layout and where its origin was drawn.
  std::unique_ptr<TextLayout> layout_;
  Point text_origin_;
  double scroll_ = 0;  // how far the text is shifted (x for one line, y for several)
  bool dirty_ = true;
};

}  // namespace zelk_ui
