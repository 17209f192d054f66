/*
 * Implements a single- or multi-line editable text field that stores its content as UTF-32 in
 * chars_, so caret, anchor and selection are character indices, and keeps a UTF-8 copy in text_
 * for display and cluster lookup. Every change goes through set_text, insert or the key handler
 * and ends in text_changed, which re-encodes text_, drops the cached layout and marks the field
 * dirty. draw rebuilds the layout on each call, scrolls to keep the caret in view, and stores the
 * text origin that char_at later uses to turn pointer positions into character indices. Keys are
 * taken only while focused, and keys the field does not use return false so its owner sees them.
 */
#include "ui/widgets/text_input.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "ui/scene.hpp"
#include "ui/text_selection.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

namespace {

// The one text size used for layout, drawing and line height.
constexpr float kTextSize = 14.0f;
constexpr double kCornerRadius = 8;
// Shown in place of each character of a secret field.
constexpr char32_t kBullet = U'\u2022';

// The C0 controls below 0x20, DEL (0x7F) and the C1 range 0x80 to 0x9F.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

enum class Step : std::uint8_t { Back, Forward };

// The character index of the grapheme cluster boundary next to `caret` in `utf8`: a letter with
// its combining marks, or an emoji with its modifiers, is one step of the caret and one deletion.
std::size_t cluster_step(std::string_view utf8, std::size_t caret, Step step) {
  // Converts the caret to a byte offset, steps to the neighbouring boundary in bytes, then counts
  // the characters before that boundary. Example: in "e" + U+0301 + "z", a Forward step from 0
  // reaches byte 3, which is 2 characters.
  const std::size_t byte = base::utf8::byte_offset(utf8, caret);
  const std::size_t target = step == Step::Forward ? text_selection::next_char_boundary(utf8, byte)
                                                   : text_selection::prev_char_boundary(utf8, byte);
  return base::utf8::count(utf8.substr(0, target));
}

// Keeps what a field can hold: line breaks (as "\n") only in a multi-line field, where a single
// line gets a space instead; every other control character is dropped.
std::u32string clean(std::u32string_view in, bool multiline) {
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (c == U'\r' || c == U'\n') {
      // A CR LF pair counts as one break: the LF is skipped so it does not add a second one.
      if (c == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') ++i;
      out.push_back(multiline ? U'\n' : U' ');
    } else if (c == U'\t') {
      // A tab becomes a space in every kind, single- or multi-line.
      out.push_back(U' ');
    } else if (!is_control(c)) {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

TextInput::TextInput(InputKind kind, std::string_view text) : kind_(kind) {
  // The initial text goes through set_text, so it is repaired and cleaned like any later text.
  set_text(text);
}

TextInput TextInput::local() {
  TextInput input(InputKind::Plain);
  // Without a frame, draw uses the bounds as the text area, with no padding.
  input.framed_ = false;
  return input;
}

TextInput TextInput::multiline() {
  return TextInput(InputKind::Multiline);
}

void TextInput::set_kind(InputKind kind) {
  kind_ = kind;
  // Switching to a single-line kind re-cleans the current text so its line breaks become spaces;
  // that moves the caret to the end only if the text actually changes.
  if (!is_multiline()) set_text(text_);
  dirty_ = true;
}

void TextInput::set_secret(bool secret) {
  secret_ = secret;
  // Drops the cached layout, which was built from the shown text, bullets or not; until the next
  // draw, char_at maps every point to the end.
  layout_.reset();
  dirty_ = true;
}

void TextInput::set_framed(bool framed) {
  framed_ = framed;
  dirty_ = true;
}

void TextInput::set_placeholder(std::string text) {
  placeholder_ = std::move(text);
  dirty_ = true;
}

void TextInput::set_text(std::string_view text) {
  // Repair, decode and clean happen before the comparison, so raw input that cleans to the current
  // text keeps caret and selection.
  std::u32string chars = clean(base::utf8::decode(base::utf8::repair(text)), is_multiline());
  // Owners that mirror their own copy into the field every frame must not move the caret.
  if (chars == chars_) return;
  chars_ = std::move(chars);
  // New text puts both caret and anchor at its end, which clears any selection.
  caret_ = anchor_ = chars_.size();
  text_changed();
}

void TextInput::text_changed() {
  // text_ must be refreshed after every change to chars_, because text(), display_text and
  // cluster_step all read it.
  text_ = base::utf8::encode(chars_);
  layout_.reset();
  dirty_ = true;
}

void TextInput::set_focus(bool focused) {
  // Only an actual change repaints; a drag never survives a focus change either way.
  if (focused_ != focused) dirty_ = true;
  focused_ = focused;
  dragging_ = false;
}

std::optional<std::pair<std::size_t, std::size_t>> TextInput::selection() const {
  // Anchor equal to caret means no selection; otherwise the pair is ordered, whichever side the
  // caret is on.
  if (anchor_ == caret_) return std::nullopt;
  return std::pair{std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

std::string TextInput::selected_text() const {
  const auto range = selection();
  if (!range) return {};
  return base::utf8::encode(
      std::u32string_view(chars_).substr(range->first, range->second - range->first));
}

void TextInput::set_caret(std::size_t position) {
  move_caret(position, false);
}

void TextInput::select(std::size_t anchor, std::size_t caret) {
  // Each end is clamped on its own, and the anchor may lie after the caret.
  anchor_ = std::min(anchor, chars_.size());
  caret_ = std::min(caret, chars_.size());
  dirty_ = true;
}

void TextInput::select_all() {
  select(0, chars_.size());
}

void TextInput::move_caret(std::size_t position, bool extend) {
  // Without extend the anchor follows the caret, which collapses any selection.
  caret_ = std::min(position, chars_.size());
  if (!extend) anchor_ = caret_;
  dirty_ = true;
}

// Removes the selected range and collapses to its start without calling text_changed, so every
// caller must call it afterwards.
bool TextInput::erase_selection() {
  const auto range = selection();
  if (!range) return false;
  chars_.erase(range->first, range->second - range->first);
  caret_ = anchor_ = range->first;
  return true;
}

void TextInput::insert(std::u32string_view chars) {
  // Cleaning comes before erasing, so input made only of control characters still replaces a
  // selection: with "b" selected, "\x01" erases "b" and inserts nothing.
  const std::u32string cleaned = clean(chars, is_multiline());
  const bool erased = erase_selection();
  if (cleaned.empty()) {
    if (erased) text_changed();
    return;
  }
  chars_.insert(caret_, cleaned);
  caret_ += cleaned.size();
  anchor_ = caret_;
  text_changed();
}

std::size_t TextInput::line_start(std::size_t position) const {
  if (!is_multiline()) return 0;
  // The search starts at position - 1 so a caret right after a newline belongs to the next line;
  // position 0 has nothing before it. Single-line fields have one line starting at 0.
  const auto at = position == 0 ? std::u32string::npos : chars_.rfind(U'\n', position - 1);
  return at == std::u32string::npos ? 0 : at + 1;
}

std::size_t TextInput::line_end(std::size_t position) const {
  if (!is_multiline()) return chars_.size();
  // The search starts at the position itself, so a caret on a newline is already at its line's
  // end.
  const auto at = chars_.find(U'\n', position);
  return at == std::u32string::npos ? chars_.size() : at;
}

// The same column on the previous (-1) or next (+1) line, or the field's start or end past the
// first or last line.
std::size_t TextInput::vertical_neighbour(std::size_t position, int direction) const {
  // Example, Up in "abc\nde" from 6: start 4, column 2, previous line start 0, result min(2, 3) =
  // 2. Example, Down in "abcd\nx\nyz" from 4: end 4, result min(9, 6) = 6, the end of the short
  // line.
  const std::size_t start = line_start(position);
  const std::size_t column = position - start;
  if (direction < 0) {
    if (start == 0) return 0;
    const std::size_t previous = line_start(start - 1);
    // start - 1 is the previous line's newline, so a column past that line's end stops at its end.
    return std::min(previous + column, start - 1);
  }
  const std::size_t end = line_end(position);
  if (end == chars_.size()) return chars_.size();
  return std::min(end + 1 + column, line_end(end + 1));
}

bool TextInput::handle_key(const KeyEvent& key, const Modifiers& mods) {
  // Releases are never handled.
  if (!key.pressed()) return false;
  if (const auto named = key.named()) {
    const bool extend = mods.shift;
    switch (*named) {
      case NamedKey::Backspace:
        if (!erase_selection()) {
          // At the start there is nothing to delete, but the key is still claimed so it does not
          // reach the owner.
          if (caret_ == 0) return true;
          // cluster_step reads text_, which matches chars_ here because every earlier change ended
          // in text_changed.
          const std::size_t from = cluster_step(text_, caret_, Step::Back);
          chars_.erase(from, caret_ - from);
          caret_ = anchor_ = from;
        }
        // This runs after a selection erase too, because erase_selection leaves text_changed to
        // its caller.
        text_changed();
        return true;
      case NamedKey::Delete:
        if (!erase_selection()) {
          if (caret_ == chars_.size()) return true;
          chars_.erase(caret_, cluster_step(text_, caret_, Step::Forward) - caret_);
        }
        text_changed();
        return true;
      case NamedKey::ArrowLeft:
        // Without Shift, an existing selection collapses to its start instead of stepping.
        if (!extend && selection()) {
          move_caret(selection()->first, false);
        } else {
          move_caret(cluster_step(text_, caret_, Step::Back), extend);
        }
        return true;
      case NamedKey::ArrowRight:
        if (!extend && selection()) {
          move_caret(selection()->second, false);
        } else {
          move_caret(cluster_step(text_, caret_, Step::Forward), extend);
        }
        return true;
      case NamedKey::Home:
        // With the shortcut modifier, Home and End go to the field's ends; otherwise they go to
        // the caret line's ends, which are the same in a single-line field.
        move_caret(mods.shortcut() ? 0 : line_start(caret_), extend);
        return true;
      case NamedKey::End:
        move_caret(mods.shortcut() ? chars_.size() : line_end(caret_), extend);
        return true;
      case NamedKey::ArrowUp:
      case NamedKey::ArrowDown:
        // A single-line field leaves the vertical arrows to its owner.
        if (!is_multiline()) return false;
        move_caret(vertical_neighbour(caret_, *named == NamedKey::ArrowUp ? -1 : 1), extend);
        return true;
      case NamedKey::Space:
        insert(U" ");
        return true;
      case NamedKey::Enter:
        // A single-line field leaves Enter to its owner, for example to submit.
        if (!is_multiline()) return false;
        insert(U"\n");
        return true;
      default:
        return false;
    }
  }
  const std::string_view typed = key.text();
  if (typed.empty()) return false;
  // Shortcut or Alt combinations are not typing; the only one taken is shortcut+A without Alt,
  // which selects all.
  if (mods.shortcut() || mods.alt) {
    if (mods.shortcut() && !mods.alt && (typed == "a" || typed == "A")) {
      select_all();
      return true;
    }
    return false;
  }
  // Typed text is repaired and decoded here, then insert cleans it.
  insert(base::utf8::decode(base::utf8::repair(typed)));
  return true;
}

std::size_t TextInput::char_at(Point p) const {
  // With no layout, or one built for a different length (before the first draw or after an edit),
  // every point maps to the end.
  if (!layout_ || layout_->char_count() != chars_.size()) return chars_.size();
  // The layout uses text coordinates, so the stored origin, which includes scrolling, is
  // subtracted first.
  return layout_->hit_char({p.x - text_origin_.x, p.y - text_origin_.y});
}

void TextInput::handle_event(const Event& event, const Modifiers& modifiers,
                             zelk_document::Document&, bool& handled, double scale) {
  if (const auto* key = std::get_if<KeyEvent>(&event)) {
    // Keys are taken only while focused and only if no other widget has already handled them.
    if (focused_ && !handled && handle_key(*key, modifiers)) handled = true;
    return;
  }
  if (const auto* move = std::get_if<PointerMove>(&event)) {
    // The position is converted with the scale into the same logical units as bounds_.
    pointer_ = move->logical(scale);
    // While dragging, each move extends the selection from the anchor set at the press.
    if (dragging_) move_caret(char_at(pointer_), true);
    return;
  }
  if (std::holds_alternative<PointerLost>(event)) {
    dragging_ = false;
    return;
  }
  if (const auto* button = std::get_if<PointerButton>(&event)) {
    if (button->button != PointerButtonKind::Primary) return;
    if (button->state == ButtonState::Released) {
      dragging_ = false;
      return;
    }
    // A press that another widget took, or one outside the bounds, does nothing here; in
    // particular it does not remove focus.
    if (handled || !bounds_.contains(pointer_)) return;
    if (!focused_) set_focus(true);
    // Shift with a press extends from the existing anchor instead of moving it.
    move_caret(char_at(pointer_), modifiers.shift);
    dragging_ = true;
    handled = true;
  }
}

NodeId TextInput::build_layout(LayoutTree& tree, const Theme&) {
  const NodeId node = tree.new_leaf();
  tree.register_widget(node, this);
  return node;
}

void TextInput::apply_layout(const LayoutTree& tree, NodeId node, double origin_x,
                             double origin_y) {
  // The layout position is relative to the parent, so adding the origin gives absolute bounds.
  if (auto l = tree.layout(node)) {
    apply_layout_external({origin_x + l->x, origin_y + l->y, origin_x + l->x + l->width,
                           origin_y + l->y + l->height});
  }
}

void TextInput::apply_layout_external(const Rect& r) {
  // Only a real change of bounds marks the field for repaint.
  if (r != bounds_) dirty_ = true;
  bounds_ = r;
}

std::string TextInput::display_text() const {
  if (!secret_) return text_;
  // One bullet per character, so the bullet count equals char_count().
  return base::utf8::encode(std::u32string(chars_.size(), kBullet));
}

void TextInput::draw(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                     DrawContext&) {
  // Empty bounds draw nothing and leave the cached layout and the text origin unchanged.
  if (bounds_.is_empty()) return;
  if (framed_) {
    scene.fill_round_rect(t, bounds_, kCornerRadius, theme.control_fill);
    scene.stroke_round_rect(t, bounds_, kCornerRadius, focused_ ? 1.5 : 1.0,
                            focused_ ? theme.border_focus : theme.border);
  }
  // A framed field pads 3 px more at the sides than at the top and bottom.
  const double pad = framed_ ? theme.control_padding + 3 : 0;
  const Rect area{bounds_.x0 + pad, bounds_.y0 + (framed_ ? theme.control_padding : 0),
                  bounds_.x1 - pad, bounds_.y1 - (framed_ ? theme.control_padding : 0)};
  if (area.is_empty()) return;
  // Only multi-line text wraps, at the width of the area.
  const std::optional<double> wrap =
      is_multiline() ? std::optional<double>(area.width()) : std::nullopt;
  // The layout is built from the shown text, so a secret field places its caret and hit tests
  // against bullets.
  layout_ = text.layout_text(display_text(), kTextSize, 0, wrap);
  const double line = text.line_height(kTextSize);
  const Caret caret = layout_->caret_at_char(caret_);

  // Keep the caret inside the area: sideways for one line, up and down for several.
  if (is_multiline()) {
    if (caret.y - scroll_ < 0) scroll_ = caret.y;
    if (caret.y + caret.height - scroll_ > area.height())
      scroll_ = caret.y + caret.height - area.height();
    // The clamp keeps the view between the first line and the last full screen of lines.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, layout_->size().height - area.height()));
    text_origin_ = {area.x0, area.y0 - scroll_};
  } else {
    // room leaves space for the caret's width at the right edge. Example: in a 70 px area with 210
    // px of text and the caret at the end, scroll becomes 210 - room, which puts the caret's right
    // edge at 70.
    const double room = std::max(area.width() - theme.caret_width, 0.0);
    if (caret.x - scroll_ < 0) scroll_ = caret.x;
    if (caret.x - scroll_ > room) scroll_ = caret.x - room;
    // The clamp keeps the text from scrolling before its start or past its end.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, layout_->size().width - room));
    // A single line is centred vertically when the area is taller than one line.
    text_origin_ = {area.x0 - scroll_, area.y0 + std::max(0.0, (area.height() - line) / 2)};
  }

  // The clip reaches one pixel past the area so a caret at either edge is not cut off; the layer
  // closes when clip goes out of scope.
  SceneLayer clip(scene, t, area.inset(-1));
  if (chars_.empty()) {
    if (!placeholder_.empty()) {
      // The placeholder uses the same origin and wrap as the text, in the tertiary colour.
      text.draw_text(scene, t, placeholder_, text_origin_, kTextSize, theme.text_tertiary, wrap);
    }
  } else {
    // A selection is shown only while the field is focused.
    if (const auto range = selection(); range && focused_) {
      for (const Rect& r : layout_->selection_rects(range->first, range->second)) {
        scene.fill_rect(t, r.translated(text_origin_.x, text_origin_.y),
                        theme.accent.with_alpha(0.35f));
      }
    }
    text.draw_layout(scene, t, *layout_, text_origin_, theme.text_primary);
  }
  if (focused_) {
    const double x = text_origin_.x + caret.x;
    const double y = text_origin_.y + caret.y;
    // A zero caret height falls back to the line height.
    const double h = caret.height > 0 ? caret.height : line;
    scene.fill_rect(t, {x, y, x + theme.caret_width, y + h}, theme.accent);
  }
}

std::optional<CursorShape> TextInput::hit_child(Point point) const {
  if (bounds_.contains(point)) return CursorShape::Text;
  return std::nullopt;
}

std::optional<AccessNode> TextInput::accessibility() const {
  // An explicit label wins; otherwise the placeholder names the field.
  const std::string& label = access_label_.empty() ? placeholder_ : access_label_;
  AccessNode node(is_multiline() ? AccessRole::MultilineTextField : AccessRole::TextField, label);
  AccessStates states;
  states.focusable = true;
  states.focused = focused_;
  states.protected_value = secret_;
  node.states() = states;
  // A secret field never exposes its text.
  if (!secret_) node.set_value(text_);
  node.set_bounds(bounds_);
  if (!semantic_id_.empty()) node.set_semantic_id(semantic_id_);
  return node;
}

bool TextInput::perform_semantic_action(const SemanticAction& action, zelk_document::Document&) {
  // A field with no semantic id takes no actions at all.
  if (semantic_id_.empty() || action.address != semantic_id_) return false;
  if (const auto* value = std::get_if<SetValue>(&action.kind)) {
    set_text(value->text);
    return true;
  }
  // Any kind other than SetValue is read as an Invocation; Activate and Focus both focus the
  // field.
  switch (std::get<Invocation>(action.kind)) {
    case Invocation::Activate:
    case Invocation::Focus:
      set_focus(true);
      return true;
    default:
      return false;
  }
}

std::optional<Rect> TextInput::focus_rect() const {
  // The focus ring is drawn only while the field is focused and has bounds.
  if (focused_ && !bounds_.is_empty()) return bounds_;
  return std::nullopt;
}

}  // namespace zelk_ui
