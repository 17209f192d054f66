// The welcome screen as a surface of the window: shown while there is no account, it takes every
// event, and its button opens the setup sheet.
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"

namespace mail::app {

bool WelcomeSurface::covers_panes() const {
  return app_.shows_welcome();
}

Route WelcomeSurface::route(const SurfaceInput& in) {
  if (!app_.shows_welcome()) return Route::Continue;
  if (app_.root_node_) {
    if (const auto move =
            pointer_catch_up(in, app_.state_.read([](const MailState& s) { return s.pointer; }))) {
      bool ignored = false;
      app_.welcome_.handle_event(*move, in.modifiers, in.doc, ignored, in.scale);
    }
    app_.welcome_.handle_event(in.event, in.modifiers, in.doc, in.handled, in.scale);
  }
  // Its button is the screen's only control but takes no keyboard focus, and the screen takes
  // every key: Enter and Space press it, so a first run needs no pointer.
  if (const auto* key = std::get_if<zelk_ui::KeyEvent>(&in.event);
      key && key->pressed() && !in.handled && !in.modifiers.shortcut() && !in.modifiers.alt &&
      (key->is(zelk_ui::NamedKey::Enter) || key->is(zelk_ui::NamedKey::Space))) {
    in.handled = app_.welcome_.perform_semantic_action(
        {"mail.add-account", zelk_ui::Invocation::Activate}, in.doc);
  }
  app_.take_welcome_activation();
  app_.needs_relayout_ = true;
  return Route::Done;
}

void WelcomeSurface::lay_out(const SurfaceLayout& layout) {
  if (app_.root_node_) {
    app_.welcome_.apply_layout(layout.tree, *app_.root_node_, layout.origin_x, layout.origin_y);
  }
}

void WelcomeSurface::paint(const SurfacePaint& p) {
  if (!app_.shows_welcome()) return;
  p.scene.fill_rect(p.t, app_.bounds_, p.theme.list_background);
  app_.welcome_.draw(p.scene, p.t, p.text, p.theme, p.cx);
}

std::optional<zelk_ui::AccessNode> WelcomeSurface::describe() const {
  // The welcome screen, the only child widget then, adds its own node under this one.
  if (!app_.shows_welcome()) return std::nullopt;
  return zelk_ui::AccessNode(zelk_ui::AccessRole::Application, "Mail");
}

std::optional<zelk_ui::Rect> WelcomeSurface::focus_rect() const {
  return app_.bounds_;
}

bool WelcomeSurface::is_dirty() const {
  // The welcome screen's button, pressed through its semantic action, asks for the frame that
  // takes it and opens the sheet.
  return app_.shows_welcome() && app_.welcome_.is_dirty();
}

void WelcomeSurface::clear_dirty() {
  app_.welcome_.clear_dirty();
}

}  // namespace mail::app
