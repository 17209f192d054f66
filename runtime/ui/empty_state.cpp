/*
 * Draws a centred placeholder, either statically through `paint` or as a widget. `place` stacks
 * icon, title, optional body and any reserved button height into one column, centred vertically in
 * the rectangle. The widget's `draw` recomputes that placement on every paint and stores
 * `action_rect_`, which event handling, hit testing and accessibility read, so those reflect the
 * last draw. A click or semantic activation only sets `activated_`, for the owner to read.
 */
#include "ui/empty_state.hpp"

#include <algorithm>

#include "ui/painters/button.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

namespace {

constexpr double kIconSize = 44;
constexpr float kTitleSize = 17.0f;
constexpr float kBodySize = 13.0f;

// Top-left points of the title and body texts. `bottom` is the y after the last part, where a
// button can follow.
struct Placement {
  Rect icon;
  Point title;
  Point body;
  double bottom = 0;
  double wrap = 0;
};

Placement place(TextRenderer& text, const Rect& r, bool has_icon, std::string_view title,
                std::string_view body, double extra_height) {
  Placement p;
  // The rect width minus 48, clamped to the range 80 to 420. Width 300 gives 252, width 1000 gives
  // 420, and width 100 gives 80, which is wider than the room.
  p.wrap = std::max(80.0, std::min(r.width() - 48, 420.0));
  const auto tm = text.measure_weighted(title, kTitleSize, 3);
  const auto bm = text.measure(body, kBodySize, p.wrap);
  const double icon_h = has_icon ? kIconSize + 16 : 0;
  // The icon takes 44 plus a 16 gap, and the 8 gap before the body counts only when there is a
  // body. For example: icon, title 22 high, body 36 → 60 + 22 + 8 + 36 = 126. In a rect 326 high
  // that starts 100 below the top.
  const double total = icon_h + tm.height + (body.empty() ? 0 : 8 + bm.height) + extra_height;
  // Content taller than the rect starts at its top rather than above it.
  double y = r.y0 + std::max(0.0, (r.height() - total) / 2);
  const double cx = r.center().x;
  if (has_icon) {
    p.icon = {cx - kIconSize / 2, y, cx + kIconSize / 2, y + kIconSize};
    y += icon_h;
  }
  // Each text is centred on its own measured width.
  p.title = {cx - tm.width / 2, y};
  y += tm.height;
  if (!body.empty()) {
    y += 8;
    p.body = {cx - bm.width / 2, y};
    y += bm.height;
  }
  p.bottom = y;
  return p;
}

}  // namespace

EmptyState::EmptyState(std::string title) : title_(std::move(title)) {}

void EmptyState::paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                       const Rect& r, std::optional<int> icon, std::string_view title,
                       std::string_view body) {
  if (r.is_empty()) return;
  const Placement p = place(text, r, icon.has_value(), title, body, 0);
  if (icon) scene.draw_icon(t, *icon, p.icon, theme.icon_muted);
  text.draw_text_weighted(scene, t, title, p.title, kTitleSize, 3, theme.text_primary);
  if (!body.empty()) text.draw_text(scene, t, body, p.body, kBodySize, theme.text_tertiary, p.wrap);
}

NodeId EmptyState::build_layout(LayoutTree& tree, const Theme&) {
  NodeId node = tree.new_leaf();
  tree.register_widget(node, this);
  return node;
}

void EmptyState::apply_layout(const LayoutTree& tree, NodeId node, double origin_x,
                              double origin_y) {
  if (auto l = tree.layout(node)) {
    bounds_ = {origin_x + l->x, origin_y + l->y, origin_x + l->x + l->width,
               origin_y + l->y + l->height};
    // A new layout always marks the widget for repainting.
    dirty_ = true;
  }
}

void EmptyState::draw(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                      DrawContext& cx) {
  if (bounds_.is_empty()) return;
  const bool has_action = !action_label_.empty();
  const double button_h = 38;
  const Placement p =
      place(text, bounds_, icon_.has_value(), title_, message_, has_action ? 20 + button_h : 0);
  if (icon_) scene.draw_icon(t, *icon_, p.icon, theme.icon_muted);
  text.draw_text_weighted(scene, t, title_, p.title, kTitleSize, 3, theme.text_primary);
  if (!message_.empty())
    text.draw_text(scene, t, message_, p.body, kBodySize, theme.text_tertiary, p.wrap);
  if (has_action) {
    // The label width plus 40 of padding, never under 140.
    const double w = std::max(140.0, text.measure_weighted(action_label_, 13.5f, 2).width + 40);
    const double cx_mid = bounds_.center().x;
    action_rect_ = Rect{cx_mid - w / 2, p.bottom + 20, cx_mid + w / 2, p.bottom + 20 + button_h};
    Button::paint(scene, t, text, theme, *action_rect_, action_label_, ButtonFace::primary(), 10,
                  13.5f, action_rect_->contains(cx.pointer));
  } else {
    // With no action, events, hit testing and accessibility see no button.
    action_rect_.reset();
  }
}

void EmptyState::handle_event(const Event& event, const Modifiers&, zelk_document::Document&,
                              bool& handled, double scale) {
  if (const auto* move = std::get_if<PointerMove>(&event)) {
    // The pointer is kept in logical units, and a repaint is asked only when it crosses the
    // button's edge, for the hover look.
    const Point p = move->logical(scale);
    const bool was = action_rect_ && action_rect_->contains(pointer_);
    pointer_ = p;
    if (was != (action_rect_ && action_rect_->contains(p))) dirty_ = true;
    return;
  }
  if (std::holds_alternative<PointerLost>(event)) {
    // This cancels a press without activating.
    pressed_ = false;
    return;
  }
  if (const auto* button = std::get_if<PointerButton>(&event)) {
    if (button->button != PointerButtonKind::Primary || !action_rect_) return;
    if (button->state == ButtonState::Pressed) {
      // Buttons carry no position, so the last move decides. A press off the button leaves
      // `handled` as others set it.
      pressed_ = action_rect_->contains(pointer_);
      handled = handled || pressed_;
    } else if (pressed_) {
      pressed_ = false;
      // Activation needs both the press and the release on the button; releasing elsewhere just
      // ends the press.
      if (action_rect_->contains(pointer_)) {
        activated_ = true;
        dirty_ = true;
        handled = true;
      }
    }
  }
}

std::optional<CursorShape> EmptyState::hit_child(Point point) const {
  if (action_rect_ && action_rect_->contains(point)) return CursorShape::Pointer;
  return std::nullopt;
}

std::optional<AccessNode> EmptyState::accessibility() const {
  AccessNode node(AccessRole::Group, title_);
  node.set_bounds(bounds_);
  if (!message_.empty()) node.set_description(message_);
  if (!action_label_.empty()) {
    AccessStates states;
    states.focusable = true;
    AccessNode button(AccessRole::Button, action_label_);
    // Without an action id the button has no semantic id, and `perform_semantic_action` never
    // matches it.
    if (!action_id_.empty()) button.set_semantic_id(action_id_);
    if (action_rect_) button.set_bounds(*action_rect_);
    button.states() = states;
    node.push_child(std::move(button));
  }
  return node;
}

bool EmptyState::perform_semantic_action(const SemanticAction& action, zelk_document::Document&) {
  // Only an `Activate` invocation addressed to this action id is taken; anything else returns
  // false for others to handle.
  if (action_id_.empty() || action.address != action_id_) return false;
  if (const auto* kind = std::get_if<Invocation>(&action.kind);
      !kind || *kind != Invocation::Activate)
    return false;
  activated_ = true;
  dirty_ = true;
  return true;
}

}  // namespace zelk_ui
