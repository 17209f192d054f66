// The compose window as a surface of the window, and carrying out what it asks for. The compose
// window itself hit tests, paints and describes from one list of rectangles.
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "draw/text_helpers.hpp"

namespace mail::app {

void MailApp::carry_out_compose_request(compose::ComposeRequest request,
                                        zelk_document::Document& doc) {
  switch (request) {
    case compose::ComposeRequest::None:
      return;
    case compose::ComposeRequest::Send:
      send_message();
      break;
    case compose::ComposeRequest::Save:
      save_draft(doc);
      break;
    case compose::ComposeRequest::Attach:
      attach_file();
      break;
    case compose::ComposeRequest::Closed:
      keep_composition(doc);
      break;
    case compose::ComposeRequest::Discarded:
      break;
  }
  store_compose_format(composer_.plain_text_mode());
  needs_relayout_ = true;
}

bool ComposerSurface::covers_panes() const {
  return app_.composer_.is_open();
}

Route ComposerSurface::route(const SurfaceInput& in) {
  compose::ComposeWindow& composer = app_.composer_;
  if (!composer.is_open()) return Route::Continue;
  if (const auto move =
          pointer_catch_up(in, app_.state_.read([](const MailState& s) { return s.pointer; })))
    (void)composer.handle_event(*move, in.modifiers, in.doc, in.scale);
  const bool plain_before = composer.plain_text_mode();
  const compose::ComposeEventResult result =
      composer.handle_event(in.event, in.modifiers, in.doc, in.scale);
  app_.carry_out_compose_request(result.request, in.doc);
  if (composer.plain_text_mode() != plain_before) {
    app_.store_compose_format(composer.plain_text_mode());
  }
  if (!result.handled) return Route::Continue;
  in.handled = true;
  app_.needs_relayout_ = true;
  return Route::Done;
}

void ComposerSurface::lay_out(const SurfaceLayout&) {
  app_.composer_.set_viewport(app_.bounds_);
  // What it paints as hovered is under the pointer now, also when it has just opened.
  app_.composer_.set_pointer(app_.state_.read([](const MailState& s) { return s.pointer; }));
}

void ComposerSurface::paint(const SurfacePaint& p) {
  compose::ComposeWindow& composer = app_.composer_;
  if (!composer.is_open()) return;
  // Lays itself out with the renderer it is painted with, then paints that layout.
  composer.draw_composer(p.scene, p.t, p.text, p.theme, p.cx);
  composer.draw_fields(p.scene, p.t, p.text, p.theme, p.cx);
}

std::optional<zelk_ui::AccessNode> ComposerSurface::describe() const {
  if (!app_.composer_.is_open()) return std::nullopt;
  zelk_ui::AccessNode dialog = app_.composer_.compose_accessibility();
  // The status line shows over the composer as well (a send in flight, a send that failed):
  // the dialog, which stands for the whole window while open, says it too.
  app_.state_.read([&](const MailState& s) {
    if (!s.status) return;
    zelk_ui::AccessStates polite;
    polite.live_assertive = false;
    dialog.push_child(zelk_ui::AccessNode(zelk_ui::AccessRole::Status, draw::clean_label(*s.status))
                          .with_states(polite));
  });
  return dialog;
}

std::optional<zelk_ui::Rect> ComposerSurface::focus_rect() const {
  return app_.composer_.frame();
}

bool ComposerSurface::is_dirty() const {
  return app_.composer_.is_dirty();
}

void ComposerSurface::clear_dirty() {
  app_.composer_.clear_dirty();
}

std::optional<bool> ComposerSurface::act(const zelk_ui::SemanticAction& action,
                                         zelk_document::Document& doc) {
  compose::ComposeWindow& composer_ = app_.composer_;
  constexpr std::string_view kCompose = "mail.compose:";
  const std::string_view address = action.address;
  if (!address.starts_with(kCompose)) return std::nullopt;
  if (!composer_.is_open()) return false;
  const bool plain_before = composer_.plain_text_mode();
  const compose::ComposeOutcome outcome =
      composer_.compose_command(address.substr(kCompose.size()), action.kind);
  switch (outcome) {
    case compose::ComposeOutcome::Rejected:
      return false;
    case compose::ComposeOutcome::Handled:
      if (composer_.plain_text_mode() != plain_before) {
        app_.store_compose_format(composer_.plain_text_mode());
      }
      app_.needs_relayout_ = true;
      return true;
    case compose::ComposeOutcome::Attach:
      app_.carry_out_compose_request(compose::ComposeRequest::Attach, doc);
      return true;
    case compose::ComposeOutcome::Send:
      app_.carry_out_compose_request(compose::ComposeRequest::Send, doc);
      return true;
    case compose::ComposeOutcome::Save:
      app_.carry_out_compose_request(compose::ComposeRequest::Save, doc);
      return true;
    case compose::ComposeOutcome::Discarded:
      app_.carry_out_compose_request(compose::ComposeRequest::Discarded, doc);
      return true;
  }
  return false;
}

}  // namespace mail::app
