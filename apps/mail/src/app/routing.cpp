// Event routing: the pointer is recorded, then the surfaces are offered the event in a fixed
// order until one is done with it; the panes come last through the shell.

#include "app/context_menu/context_menu_geometry.hpp"
#include "app/mail_app.hpp"
#include "pane/pane.hpp"
#include "ui/scale.hpp"
#include "ui/services/image_store.hpp"

namespace mail::app {

void MailApp::handle_event(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                           zelk_document::Document& doc, bool& handled, double scale) {
  // A host that reports no usable scale must not turn positions into infinities or zeros.
  scale = zelk_ui::usable_scale(scale);
  if (const auto* move = std::get_if<zelk_ui::PointerMove>(&event)) {
    const zelk_ui::Point p = move->logical(scale);
    state_.write([&](MailState& s) { s.pointer = p; });
    needs_relayout_ = true;
  }
  if (std::holds_alternative<zelk_ui::PointerLost>(event)) {
    lose_pointer(event, modifiers, doc, scale);
    return;
  }
  using Stage = Route (MailApp::*)(const zelk_ui::Event&, const zelk_ui::Modifiers&,
                                   zelk_document::Document&, bool&, double);
  // Modal and floating surfaces come before the welcome screen, in the order they cover each
  // other; the application's own shortcuts come after the shell.
  static constexpr Stage kRouteStages[] = {
      &MailApp::route_shortcut_overlay,
      &MailApp::route_purge_confirmation,
      &MailApp::route_composer,
      &MailApp::route_context_menu_keys,
      &MailApp::route_welcome,
      &MailApp::route_context_menu_buttons,
      &MailApp::route_setup,
      &MailApp::route_shell,
      &MailApp::route_shortcuts,
  };
  // A row press lives only while its primary button is held over the uncovered list. Whoever
  // takes a release, the press ends with it; a new press means the last release never came.
  const auto* button = std::get_if<zelk_ui::PointerButton>(&event);
  if ((button && button->state == zelk_ui::ButtonState::Pressed) || list_covered()) {
    end_row_press();
  }
  bool done = false;
  for (Stage stage : kRouteStages) {
    if ((this->*stage)(event, modifiers, doc, handled, scale) == Route::Done) {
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
  return shortcut_overlay_.open || purge_confirmation_ || composer_.is_open() || context_menu_ ||
         setup_.is_open() || shows_welcome();
}

void MailApp::end_row_press() {
  if (auto* list = dynamic_cast<pane::Pane*>(&shell_.list())) list->end_row_press();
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

MailApp::Route MailApp::route_welcome(const zelk_ui::Event& event,
                                      const zelk_ui::Modifiers& modifiers,
                                      zelk_document::Document& doc, bool& handled, double scale) {
  if (!shows_welcome()) return Route::Continue;
  if (root_node_) welcome_.handle_event(event, modifiers, doc, handled, scale);
  take_welcome_activation();
  needs_relayout_ = true;
  return Route::Done;
}

MailApp::Route MailApp::route_shell(const zelk_ui::Event& event,
                                    const zelk_ui::Modifiers& modifiers,
                                    zelk_document::Document& doc, bool& handled, double scale) {
  shell_.handle_event(event, modifiers, doc, handled, scale);
  apply_queued_operations();
  if (!handled) return Route::Continue;
  needs_relayout_ = true;
  return Route::Done;
}

std::optional<zelk_ui::CursorShape> MailApp::hit_child(zelk_ui::Point point) const {
  if (shows_welcome()) return welcome_.hit_child(point);
  return std::nullopt;
}

std::optional<std::string> MailApp::tooltip() const {
  // The panes know their controls; the welcome screen has none that need one.
  if (shows_welcome()) return std::nullopt;
  return shell_.tooltip();
}

std::optional<zelk_ui::Rect> MailApp::focus_rect() const {
  if (shortcut_overlay_.open) {
    if (!shortcut_overlay_.geometry) return std::nullopt;
    return shortcut_overlay_.geometry->frame.panel;
  }
  if (purge_confirmation_) return app::centered_dialog_rect(bounds_);
  if (composer_.is_open()) return composer_.frame();
  if (setup_.is_open()) return setup_.card_rect();
  if (shows_welcome()) return bounds_;
  return std::nullopt;
}

bool MailApp::is_dirty() const {
  // The welcome screen's button, pressed through its semantic action, asks for the frame that
  // takes it and opens the sheet.
  if (needs_relayout_ || shell_.is_dirty() || setup_.is_dirty() || shortcut_overlay_.dirty ||
      composer_.is_dirty() || (shows_welcome() && welcome_.is_dirty())) {
    return true;
  }
  // A picture that landed since the last paint (an avatar) needs a frame of its own.
  const auto images = state_.read([](const MailState& s) { return s.images; });
  if (images && images->revision() != painted_image_revision_) return true;
  return state_.read([](const MailState& s) { return s.changed; });
}

void MailApp::clear_dirty() {
  needs_relayout_ = false;
  state_.write([&](MailState& s) {
    s.changed = false;
    if (s.images) painted_image_revision_ = s.images->revision();
  });
  shell_.clear_dirty();
  setup_.clear_dirty();
  composer_.clear_dirty();
  welcome_.clear_dirty();
  shortcut_overlay_.dirty = false;
}

}  // namespace mail::app
