// The window's stages over its surfaces: each reads its order from the one z-order of
// window_surfaces.hpp. Painting and layout go upwards; routing, description, focus and semantic
// actions go downwards from the top, and the first surface that answers decides.
#include <algorithm>
#include <ranges>

#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "base/fatal.hpp"
#include "pane/pane.hpp"
#include "ui/scale.hpp"
#include "ui/services/image_store.hpp"

namespace mail::app {

namespace {
constexpr double kCompactThreshold = 860;
}  // namespace

void MailApp::handle_event(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                           zelk_document::Document& doc, bool& handled, double scale) {
  // A host that reports no usable scale must not turn positions into infinities or zeros.
  scale = zelk_ui::usable_scale(scale);
  pacing_.input();
  if (const auto* move = std::get_if<zelk_ui::PointerMove>(&event)) {
    const zelk_ui::Point p = move->logical(scale);
    state_.write([&](MailState& s) { s.pointer = p; });
    needs_relayout_ = true;
  }
  if (std::holds_alternative<zelk_ui::PointerLost>(event)) {
    lose_pointer(event, modifiers, doc, scale);
    return;
  }
  // A row press lives only while its primary button is held over the uncovered list. Whoever
  // takes a release, the press ends with it; a new press means the last release never came.
  const auto* button = std::get_if<zelk_ui::PointerButton>(&event);
  if ((button && button->state == zelk_ui::ButtonState::Pressed) || list_covered()) {
    end_row_press();
  }
  const SurfaceInput input{event, modifiers, doc, handled, scale};
  bool done = false;
  for (Surface* surface : std::views::reverse(surfaces_->bottom_to_top())) {
    if (surface->route(input) == Route::Done) {
      done = true;
      break;
    }
  }
  if ((button && button->state == zelk_ui::ButtonState::Released) || list_covered()) {
    end_row_press();
  }
  if (!done) needs_relayout_ = true;
}

bool MailApp::list_covered() const {
  return std::ranges::any_of(surfaces_->bottom_to_top(),
                             [](const Surface* s) { return s->covers_panes(); });
}

void MailApp::end_row_press() {
  if (auto* list = dynamic_cast<pane::Pane*>(&shell_.list())) list->end_row_press();
}

void MailApp::reveal_list_selection() {
  if (auto* list = dynamic_cast<pane::Pane*>(&shell_.list())) list->reveal_selection();
}

void MailApp::focus_list_search() {
  if (auto* list = dynamic_cast<pane::Pane*>(&shell_.list())) list->take_search_focus_request();
}

void MailApp::lose_pointer(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                           zelk_document::Document& doc, double scale) {
  // Not routed: no surface may take it from those under it, since each may hold a press.
  end_row_press();
  bool ignored = false;
  shell_.handle_event(event, modifiers, doc, ignored, scale);
  if (composer_.is_open()) (void)composer_.handle_event(event, modifiers, doc, scale);
  welcome_.handle_event(event, modifiers, doc, ignored, scale);
  needs_relayout_ = true;
}

void MailApp::apply_layout(const zelk_ui::LayoutTree& tree, zelk_ui::NodeId node, double origin_x,
                           double origin_y) {
  const auto own = tree.layout(node);
  if (!own) base::fatal("mail: the application's node has no layout");
  bounds_ = {origin_x + own->x, origin_y + own->y, origin_x + own->x + own->width,
             origin_y + own->y + own->height};
  shell_.set_compact_threshold(
      std::max(kCompactThreshold * static_cast<double>(layout_theme_.text_scale), 1.0));
  const SurfaceLayout layout{tree, origin_x + own->x, origin_y + own->y};
  for (Surface* surface : surfaces_->bottom_to_top()) surface->lay_out(layout);
}

void MailApp::draw(zelk_ui::Scene& scene, const zelk_ui::Affine& transform,
                   zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                   zelk_ui::DrawContext& cx) {
  draw_with_presence(scene, transform, text, theme, cx, zelk_ui::PermissionContext::permissive());
}

void MailApp::draw_with_presence(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                 zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                 zelk_ui::DrawContext& cx,
                                 const zelk_ui::PermissionContext& presence) {
  refresh_theme_styles(theme);
  const SurfacePaint paint{scene, t, text, theme, cx, presence};
  for (Surface* surface : surfaces_->bottom_to_top()) surface->paint(paint);
}

std::optional<zelk_ui::AccessNode> MailApp::accessibility() const {
  for (const Surface* surface : std::views::reverse(surfaces_->bottom_to_top())) {
    if (auto node = surface->describe()) return node;
  }
  return std::nullopt;
}

bool MailApp::perform_semantic_action(const zelk_ui::SemanticAction& action,
                                      zelk_document::Document& doc) {
  for (Surface* surface : std::views::reverse(surfaces_->bottom_to_top())) {
    if (auto handled = surface->act(action, doc)) return *handled;
  }
  // The child widgets: the welcome screen's "mail.add-account".
  return Widget::perform_semantic_action(action, doc);
}

std::optional<zelk_ui::Rect> MailApp::focus_rect() const {
  for (const Surface* surface : std::views::reverse(surfaces_->bottom_to_top())) {
    if (surface->holds_focus()) return surface->focus_rect();
  }
  return std::nullopt;
}

bool MailApp::is_dirty() const {
  if (needs_relayout_ || std::ranges::any_of(surfaces_->bottom_to_top(),
                                             [](const Surface* s) { return s->is_dirty(); })) {
    return true;
  }
  // A picture that landed since the last paint (an avatar) needs a frame of its own.
  const auto images = state_.read([](const MailState& s) { return s.images; });
  if (images && images->revision() != painted_image_revision_) return true;
  return state_.read([](const MailState& s) { return s.changed; });
}

void MailApp::clear_dirty() {
  // The frame loop clears the flags once the frame is painted: that frame's cost is known now.
  pacing_.frame_ends();
  needs_relayout_ = false;
  state_.write([&](MailState& s) {
    s.changed = false;
    if (s.images) painted_image_revision_ = s.images->revision();
  });
  for (Surface* surface : surfaces_->bottom_to_top()) surface->clear_dirty();
}

std::optional<zelk_ui::Instant> MailApp::next_wakeup() const {
  if (!wake_tick_) wake_tick_ = frame_now_ + kWakeTick;
  std::optional<zelk_ui::Instant> next;
  // Background writes answer on their own time: frames keep coming until they have.
  const bool writing = !status_writes_.empty() || active_account_write_ || attachment_saver_.busy();
  if (engine_busy_ || attachment_picker_open() || writing) next = wake_tick_;
  // A change of the composition waiting for its second is kept then, even if no input follows.
  if (composer_.is_open() && composition_changed_ && composition_kept_at_) {
    const zelk_ui::Instant due = *composition_kept_at_ + kKeepCompositionInterval;
    next = next ? std::min(*next, due) : due;
  }
  for (const Surface* surface : surfaces_->bottom_to_top()) {
    if (auto wake = surface->next_wakeup(*wake_tick_)) next = next ? std::min(*next, *wake) : *wake;
  }
  return next;
}

bool MailApp::needs_idle_sync() const {
  if (engine_busy_ || surfaces_->toast.expiry) return true;
  if (state_.read([](const MailState& s) { return s.seed_backlog.waiting(); })) return true;
  if (search_build_.busy()) return true;
  return shell_.needs_idle_sync();
}

bool MailApp::needs_animation_frame() const {
  if (engine_busy_ || surfaces_->toast.expiry) return true;
  return shell_.needs_animation_frame();
}

std::optional<zelk_ui::CursorShape> MailApp::hit_child(zelk_ui::Point point) const {
  if (shows_welcome()) return welcome_.hit_child(point);
  return std::nullopt;
}

std::optional<std::string> MailApp::tooltip() const {
  // The panes know their controls; the welcome screen has none that need one, and a control
  // behind a sheet, the composer or a menu is not the one under the pointer.
  if (shows_welcome() || list_covered()) return std::nullopt;
  return shell_.tooltip();
}

const std::optional<ContextMenu>& MailApp::context_menu() const {
  return surfaces_->menu.menu;
}

const std::optional<PurgeConfirmation>& MailApp::purge_confirmation() const {
  return surfaces_->purge.pending;
}

const shortcut_overlay::ShortcutOverlay& MailApp::shortcut_overlay() const {
  return surfaces_->card.card;
}

std::optional<zelk_ui::Instant> MailApp::status_expiry() const {
  return surfaces_->toast.expiry;
}

}  // namespace mail::app
