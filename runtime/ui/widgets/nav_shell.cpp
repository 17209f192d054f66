/*
 * Implements a shell widget that owns a list pane, a detail pane and an optional sidebar, and
 * arranges them in one of two layouts chosen in apply_layout. When the shell is at least the
 * compact threshold wide, the panes sit side by side; when it is narrower, one pane shows at a
 * time and the sidebar becomes an overlay drawer. Navigation calls and the sidebar choice only set
 * flags. apply_layout turns those flags into pane rectangles and lays each pane out in a private
 * layout tree, and each draw moves the narrow layout's slide positions toward their targets.
 * Events, hit tests, tooltips and accessibility go to the visible panes in sidebar, list, detail
 * order, after the shell has taken the clicks on its own toggle, back button and scrim.
 */
#include "ui/widgets/nav_shell.hpp"

#include <algorithm>

#include "base/fatal.hpp"
#include "ui/icon_numbers.hpp"
#include "ui/scene.hpp"

namespace zelk_ui {

namespace {

// Time a slide across the whole 0-to-1 range takes while frame gaps stay at or under
// kLongestSlideStep.
constexpr auto kSlideDuration = std::chrono::milliseconds(180);
// A frame gap longer than this (a stalled window) does not jump a slide to its end.
constexpr auto kLongestSlideStep = std::chrono::milliseconds(50);
// The part of a narrow window the open drawer leaves uncovered, so the scrim can be tapped.
constexpr double kDrawerMargin = 56;

double step_towards(double value, double target, double step) {
  if (value < target) return std::min(target, value + step);
  return std::max(target, value - step);
}

}  // namespace

// Both panes are required here; the sidebar can only be added through with_sidebar.
NavShell::NavShell(std::unique_ptr<Widget> list, std::unique_ptr<Widget> detail)
    : list_(std::move(list)), detail_(std::move(detail)) {
  if (!list_ || !detail_) base::fatal("NavShell needs a list pane and a detail pane");
}

// Callable only on an rvalue; it installs the sidebar and hands the shell back as an rvalue, so a
// caller can move-construct the finished shell from it.
NavShell&& NavShell::with_sidebar(std::unique_ptr<Widget> sidebar) && {
  sidebar_ = std::move(sidebar);
  needs_layout_ = true;
  return std::move(*this);
}

// Negative widths are clamped to zero; each setter only marks the shell for layout, and the new
// value takes effect at the next apply_layout.
void NavShell::set_compact_threshold(double width) {
  compact_threshold_ = std::max(width, 0.0);
  needs_layout_ = true;
}

void NavShell::set_sidebar_width(double width) {
  sidebar_width_ = std::max(width, 0.0);
  needs_layout_ = true;
}

void NavShell::set_list_width(double width) {
  list_width_ = std::max(width, 0.0);
  needs_layout_ = true;
}

void NavShell::set_sidebar_default_visible(bool visible) {
  sidebar_default_visible_ = visible;
  needs_layout_ = true;
}

// Sets the target of the narrow layout's slide; the slide itself moves in advance_slides during
// drawing.
void NavShell::show_detail() {
  detail_shown_ = true;
  needs_layout_ = true;
  dirty_ = true;
}

void NavShell::show_list() {
  detail_shown_ = false;
  needs_layout_ = true;
  dirty_ = true;
}

// A narrow shell hides its sidebar unless a choice says otherwise; a wide one follows
// sidebar_default_visible_.
bool NavShell::sidebar_default_for_layout() const {
  return compact_ ? false : sidebar_default_visible_;
}

void NavShell::choose_sidebar(bool shown) {
  if (!sidebar_) return;
  // Before the first layout, compact_ still holds its initial value, so the choice is stored as
  // given; after it, a choice equal to the default is dropped. Example: closing on a narrow shell
  // gives false, which equals the default false, so the choice is reset.
  if (laid_out_ && shown == sidebar_default_for_layout()) {
    sidebar_choice_.reset();
  } else {
    sidebar_choice_ = shown;
  }
  needs_layout_ = true;
  dirty_ = true;
}

void NavShell::open_drawer() {
  choose_sidebar(true);
}

void NavShell::close_drawer() {
  choose_sidebar(false);
}

// Tests sidebar_visible rather than drawer_open, so on a wide shell it shows or hides the sidebar
// column.
void NavShell::toggle_drawer() {
  if (sidebar_visible()) {
    close_drawer();
  } else {
    open_drawer();
  }
}

// Puts both slides at their targets; clearing the last frame time makes the next advance_slides
// start timing afresh instead of stepping over the gap since the old frame.
void NavShell::snap() {
  drawer_pos_ = drawer_open() ? 1.0 : 0.0;
  detail_pos_ = detail_shown_ ? 1.0 : 0.0;
  last_slide_frame_.reset();
  dirty_ = true;
}

// Only the drawer moves; the detail slide and the frame time stay as they were.
void NavShell::snap_sidebar(bool open) {
  drawer_pos_ = open ? 1.0 : 0.0;
  dirty_ = true;
}

bool NavShell::sidebar_visible() const {
  if (!sidebar_) return false;
  return sidebar_choice_.value_or(sidebar_default_for_layout());
}

bool NavShell::shows_toggle() const {
  return sidebar_ && (compact_ || !sidebar_visible());
}

Rect NavShell::toggle_rect() const {
  return {bounds_.x0 + 12, bounds_.y0 + 12, bounds_.x0 + 48, bounds_.y0 + 48};
}

Rect NavShell::back_rect() const {
  return {bounds_.x0 + 56, bounds_.y0 + 12, bounds_.x0 + 92, bounds_.y0 + 48};
}

// The drawer is sidebar_width_ wide but leaves kDrawerMargin uncovered: a shell 280 wide gets 224,
// one 560 wide gets 260, and one under 56 wide gets 0.
Rect NavShell::drawer_rect() const {
  const double width = std::clamp(bounds_.width() - kDrawerMargin, 0.0, sidebar_width_);
  return {bounds_.x0, bounds_.y0, bounds_.x0 + width, bounds_.y1};
}

// The order is sidebar, list, detail, and callers take the first matching pane in this order. An
// open narrow drawer hides the pane beneath it from all of them.
std::vector<Widget*> NavShell::visible_panes() const {
  std::vector<Widget*> out;
  if (compact_) {
    if (drawer_open()) return {sidebar_.get()};
    out.push_back(detail_shown_ ? detail_.get() : list_.get());
    return out;
  }
  if (sidebar_visible()) out.push_back(sidebar_.get());
  out.push_back(list_.get());
  out.push_back(detail_.get());
  return out;
}

// Every pane is synced, including the ones not on show.
void NavShell::sync(zelk_document::Document& doc, const SyncContext& cx) {
  for (Widget* pane : children_mut()) pane->sync(doc, cx);
}

// The shell is a single leaf in the caller's tree; its panes get their own trees in lay_out_pane,
// which use the theme kept here.
NodeId NavShell::build_layout(LayoutTree& tree, const Theme& theme) {
  theme_ = theme;
  const NodeId node = tree.new_leaf();
  tree.register_widget(node, this);
  return node;
}

// Builds a fresh tree, fixes the pane's root to the rect's size (negative sizes become 0) and
// places the pane at the rect's origin; if styling or computing fails, the pane keeps its previous
// layout.
void NavShell::lay_out_pane(Widget& pane, const Rect& r, double scale) {
  LayoutTree tree(scale);
  const NodeId node = pane.build_layout(tree, theme_);
  const double w = std::max(r.width(), 0.0);
  const double h = std::max(r.height(), 0.0);
  if (!tree.set_style(node, NodeStyle{Dimension::points(w), Dimension::points(h)})) return;
  if (!tree.compute(node, Size{w, h})) return;
  pane.apply_layout(tree, node, r.x0, r.y0);
}

void NavShell::apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) {
  auto own = tree.layout(node);
  if (!own) return;
  bounds_ = {origin_x + own->x, origin_y + own->y, origin_x + own->x + own->width,
             origin_y + own->y + own->height};
  // The shell is compact only below the threshold: with a threshold of 860, a width of 860 is wide
  // and 859 is narrow.
  compact_ = compact_threshold_ > bounds_.width();
  laid_out_ = true;
  // Keeps what shows now and lets a choice lapse once it only repeats this layout's default.
  if (sidebar_choice_ == sidebar_default_for_layout()) sidebar_choice_.reset();
  needs_layout_ = false;
  dirty_ = true;

  const Rect drawer = drawer_rect();
  // Narrow: list and detail both fill the bounds and slide past each other; the sidebar gets the
  // drawer rect, or nothing when there is no sidebar.
  if (compact_) {
    sidebar_rect_ = sidebar_ ? drawer : Rect{};
    list_rect_ = bounds_;
    detail_rect_ = bounds_;
  } else {
    // Wide: columns run from the left, each clipped to the right edge. At 1000 wide with widths
    // 260 and 340, the sidebar covers 0-260, the list 260-600 and the detail 600-1000; a hidden
    // sidebar lets the list start at 0.
    double x = bounds_.x0;
    if (sidebar_visible()) {
      const double right = std::min(x + sidebar_width_, bounds_.x1);
      sidebar_rect_ = {x, bounds_.y0, right, bounds_.y1};
      x = right;
    } else {
      sidebar_rect_ = {};
    }
    const double list_right = std::min(x + list_width_, bounds_.x1);
    list_rect_ = {x, bounds_.y0, list_right, bounds_.y1};
    detail_rect_ = {list_right, bounds_.y0, bounds_.x1, bounds_.y1};
  }
  const double scale = tree.scale();
  // A hidden sidebar is still laid out in the drawer's place, ready for the slide.
  if (sidebar_) lay_out_pane(*sidebar_, sidebar_rect_.is_empty() ? drawer : sidebar_rect_, scale);
  lay_out_pane(*list_, list_rect_, scale);
  lay_out_pane(*detail_, detail_rect_, scale);
}

// Wide shells jump straight to their targets. A slide's first frame only records the time; later
// frames step by the elapsed time over kSlideDuration, with the gap capped at kLongestSlideStep.
// Example: 48 ms gives 48/180, about 0.27, and a 400 ms stall counts as 50 ms, about 0.28.
void NavShell::advance_slides(Instant now) {
  const double drawer_target = drawer_open() ? 1.0 : 0.0;
  const double detail_target = detail_shown_ ? 1.0 : 0.0;
  if (!compact_) {
    // Side by side nothing slides.
    drawer_pos_ = drawer_target;
    detail_pos_ = detail_target;
  }
  // Clearing the time at rest keeps a later slide from counting the idle gap.
  if (drawer_pos_ == drawer_target && detail_pos_ == detail_target) {
    last_slide_frame_.reset();
    return;
  }
  // If the clock has not moved forward, the positions stay where they are and only the time is
  // recorded.
  if (last_slide_frame_ && now > *last_slide_frame_) {
    const auto gap = std::min<Clock::duration>(now - *last_slide_frame_, kLongestSlideStep);
    const double step = std::chrono::duration<double>(gap) / kSlideDuration;
    drawer_pos_ = step_towards(drawer_pos_, drawer_target, step);
    detail_pos_ = step_towards(detail_pos_, detail_target, step);
  }
  last_slide_frame_ = now;
}

void NavShell::draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
                    DrawContext& cx) {
  // Draws with a permissive presence context.
  draw_with_presence(scene, transform, text, theme, cx, PermissionContext::permissive());
}

void NavShell::draw_with_presence(Scene& scene, const Affine& t, TextRenderer& text,
                                  const Theme& theme, DrawContext& cx,
                                  const PermissionContext& presence) {
  // A zero-sized or not yet laid out shell draws nothing, and its slides do not advance.
  if (bounds_.is_empty()) return;
  advance_slides(cx.now);
  // Paints a pane shifted horizontally by dx over the shell's transform.
  const auto paint = [&](Widget& pane, double dx) {
    pane.draw_with_presence(scene, t * Affine::translate(dx, 0), text, theme, cx, presence);
  };
  if (!compact_) {
    if (sidebar_visible()) paint(*sidebar_, 0);
    paint(*list_, 0);
    paint(*detail_, 0);
    // Edge lines at the right borders of the sidebar and the list separate the columns.
    const Color edge = chrome::shell::edge(theme, theme.list_background);
    if (sidebar_visible() && !sidebar_rect_.is_empty()) {
      scene.stroke_line(t, {sidebar_rect_.x1, bounds_.y0}, {sidebar_rect_.x1, bounds_.y1}, 1, edge);
    }
    scene.stroke_line(t, {list_rect_.x1, bounds_.y0}, {list_rect_.x1, bounds_.y1}, 1, edge);
  } else {
    // Narrow panes are clipped to the bounds, so a sliding pane never paints outside the shell.
    SceneLayer clip(scene, t, bounds_);
    const double w = bounds_.width();
    // A pane that is fully off-screen is skipped. Example: 500 wide at position 0.25 puts the list
    // at -125 and the detail at 375.
    if (detail_pos_ < 1.0) paint(*list_, -w * detail_pos_);
    if (detail_pos_ > 0.0) paint(*detail_, w * (1.0 - detail_pos_));
    // The drawer draws while opening and while closing. The scrim's alpha follows the position,
    // and the drawer slides in from the left: a drawer 260 wide at position 0.5 sits 130 to the
    // left.
    if (sidebar_ && drawer_pos_ > 0.0) {
      scene.fill_rect(t, bounds_, theme.scrim.multiply_alpha(static_cast<float>(drawer_pos_)));
      const Rect drawer = drawer_rect();
      const double dx = -drawer.width() * (1.0 - drawer_pos_);
      scene.fill_shadow(t, drawer.translated(dx, 0), 0, theme.sheet_shadow);
      SceneLayer drawer_clip(scene, t, drawer.translated(dx, 0));
      paint(*sidebar_, dx);
    }
  }
  // The toggle is drawn after the panes so it stays on top, with a hover fill while the pointer is
  // on it.
  if (shows_toggle()) {
    const Rect r = toggle_rect();
    if (r.contains(cx.pointer) && cx.pointer_inside) {
      scene.fill_round_rect(t, r, 8, theme.hover_fill);
    }
    scene.draw_icon(t, icon::Menu, r.inset(8), theme.icon_secondary);
  }
  // The back button sits over the detail pane, so it waits until the pane has slid in.
  if (shows_back() && detail_pos_ >= 1.0 && !drawer_open()) {
    const Rect r = back_rect();
    if (r.contains(cx.pointer) && cx.pointer_inside) {
      scene.fill_round_rect(t, r, 8, theme.hover_fill);
    }
    scene.draw_icon(t, icon::Back, r.inset(8), theme.icon_secondary);
  }
}

// The shell first claims primary clicks on its toggle, on the scrim of an open drawer and on the
// back button. The press is consumed and remembered, and the release acts only if it lands on the
// same control, so pressing on one control and releasing elsewhere does nothing; a release with no
// remembered press falls through to the panes.
void NavShell::handle_event(const Event& event, const Modifiers& modifiers,
                            zelk_document::Document& doc, bool& handled, double scale) {
  if (const auto* move = std::get_if<PointerMove>(&event)) {
    const Point p = move->logical(scale);
    const bool over_toggle = shows_toggle() && toggle_rect().contains(p);
    // Marks the shell dirty only when the pointer enters or leaves the toggle, so its hover fill
    // repaints.
    if (over_toggle != (shows_toggle() && toggle_rect().contains(pointer_))) dirty_ = true;
    pointer_ = p;
  } else if (const auto* button = std::get_if<PointerButton>(&event);
             button && button->button == PointerButtonKind::Primary && !handled) {
    const bool on_toggle = shows_toggle() && toggle_rect().contains(pointer_);
    // The scrim is whatever part of the bounds lies outside the open drawer.
    const bool on_scrim = drawer_open() && !drawer_rect().contains(pointer_);
    // The back button yields to the toggle and does nothing while the drawer covers it.
    const bool on_back =
        !on_toggle && !drawer_open() && shows_back() && back_rect().contains(pointer_);
    if (button->state == ButtonState::Pressed) {
      toggle_pressed_ = on_toggle;
      scrim_pressed_ = !on_toggle && on_scrim;
      back_pressed_ = on_back;
      if (toggle_pressed_ || scrim_pressed_ || back_pressed_) {
        handled = true;
        return;
      }
    } else if (toggle_pressed_ || scrim_pressed_ || back_pressed_) {
      // Every press flag clears on release, whichever one fired, so no press outlives its button.
      const bool was_toggle = std::exchange(toggle_pressed_, false);
      const bool was_scrim = std::exchange(scrim_pressed_, false);
      const bool was_back = std::exchange(back_pressed_, false);
      if (was_toggle && on_toggle) toggle_drawer();
      if (was_scrim && on_scrim) close_drawer();
      if (was_back && on_back) show_list();
      handled = true;
      return;
    }
  } else if (std::holds_alternative<PointerLost>(event)) {
    // A lost pointer cancels any pending press and still goes on to the panes below.
    toggle_pressed_ = scrim_pressed_ = back_pressed_ = false;
  } else if (const auto* key = std::get_if<KeyEvent>(&event);
             key && key->pressed() && key->is(NamedKey::Escape) && drawer_open() && !handled) {
    close_drawer();
    handled = true;
    return;
  }
  // Every pane follows the pointer, and every press a pane holds ends with a lost pointer.
  const bool broadcast =
      std::holds_alternative<PointerMove>(event) || std::holds_alternative<PointerLost>(event);
  for (Widget* pane : visible_panes()) {
    // Once an event is handled, a non-broadcast event stops at the pane that took it, while moves
    // and lost pointers reach every visible pane.
    if (handled && !broadcast) break;
    pane->handle_event(event, modifiers, doc, handled, scale);
  }
}

// Lists every pane, shown or not, sidebar first.
std::vector<const Widget*> NavShell::children() const {
  std::vector<const Widget*> out;
  if (sidebar_) out.push_back(sidebar_.get());
  out.push_back(list_.get());
  out.push_back(detail_.get());
  return out;
}

std::vector<Widget*> NavShell::children_mut() {
  std::vector<Widget*> out;
  if (sidebar_) out.push_back(sidebar_.get());
  out.push_back(list_.get());
  out.push_back(detail_.get());
  return out;
}

// The shell's own controls win over the panes, and outside an open drawer the scrim shows the
// default cursor. Otherwise the first visible pane containing the point decides, and nothing is
// returned when no pane does.
std::optional<CursorShape> NavShell::hit_child(Point point) const {
  if (shows_toggle() && toggle_rect().contains(point)) return CursorShape::Pointer;
  if (!drawer_open() && shows_back() && back_rect().contains(point)) return CursorShape::Pointer;
  if (drawer_open() && !drawer_rect().contains(point)) return CursorShape::Default;
  for (const Widget* pane : visible_panes()) {
    if (pane->bounds_rect().contains(point)) return pane->hit_child(point);
  }
  return std::nullopt;
}

std::optional<std::string> NavShell::tooltip() const {
  for (const Widget* pane : visible_panes()) {
    if (auto text = pane->tooltip()) return text;
  }
  return std::nullopt;
}

// The back button comes first, when it is offered and not covered by the drawer, followed by the
// visible panes' nodes; with no nodes at all there is no group.
std::optional<AccessNode> NavShell::accessibility() const {
  std::vector<AccessNode> nodes;
  if (shows_back() && !drawer_open()) {
    AccessStates focusable;
    focusable.focusable = true;
    nodes.push_back(AccessNode(AccessRole::Button, "Back to the list")
                        .with_semantic_id(std::string(kBackAddress))
                        .with_bounds(back_rect())
                        .with_states(focusable));
  }
  for (const Widget* pane : visible_panes()) {
    if (auto node = pane->accessibility()) nodes.push_back(std::move(*node));
  }
  if (nodes.empty()) return std::nullopt;
  return AccessNode(AccessRole::Group, std::string(widget_name()))
      .with_bounds(bounds_)
      .with_children(std::move(nodes));
}

// The back address answers only to Activate and only while the back button is offered; other
// addresses go to Widget's handling.
bool NavShell::perform_semantic_action(const SemanticAction& action, zelk_document::Document& doc) {
  if (action.address == kBackAddress) {
    if (action.kind != std::variant<Invocation, SetValue>(Invocation::Activate) || !shows_back()) {
      return false;
    }
    show_list();
    return true;
  }
  return Widget::perform_semantic_action(action, doc);
}

bool NavShell::needs_animation_frame() const {
  // Only a narrow shell can be away from its targets, since advance_slides snaps a wide one.
  if (compact_ &&
      (drawer_pos_ != (drawer_open() ? 1.0 : 0.0) || detail_pos_ != (detail_shown_ ? 1.0 : 0.0))) {
    return true;
  }
  return Widget::needs_animation_frame();
}

// needs_layout_ keeps the shell dirty until apply_layout clears it, because clear_dirty leaves it
// set.
bool NavShell::is_dirty() const {
  return dirty_ || needs_layout_ || Widget::is_dirty();
}

void NavShell::clear_dirty() {
  dirty_ = false;
  Widget::clear_dirty();
}

}  // namespace zelk_ui
