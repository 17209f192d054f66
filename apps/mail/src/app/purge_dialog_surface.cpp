// The permanent-deletion confirmation as a surface of the window: a modal dialog centred in the
// window that takes every event until it is answered.
#include "app/context_menu/context_menu_access.hpp"
#include "app/context_menu/context_menu_address.hpp"
#include "app/context_menu/context_menu_commands.hpp"
#include "app/context_menu/context_menu_geometry.hpp"
#include "app/context_menu/context_menu_input.hpp"
#include "app/context_menu/context_menu_paint.hpp"
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"

namespace mail::app {

void MailApp::purge_confirmed(zelk_document::Document& doc) {
  surfaces_->purge.confirmed(doc);
}

void MailApp::ask_purge_confirmation() {
  // When request_purge_confirmation gives nothing, a confirmation already pending stays as it is
  // instead of being cleared.
  if (auto pending = request_purge_confirmation(state_)) surfaces_->purge.pending = *pending;
}

void PurgeDialogSurface::confirmed(zelk_document::Document& doc) {
  // The purge runs against the shared state and the document before the dialog closes. The
  // following apply_queued_operations then carries out whatever the state has queued and sets
  // needs_relayout_.
  app::purge_confirmed(app_.state_, doc);
  pending.reset();
  app_.apply_queued_operations();
}

Route PurgeDialogSurface::route(const SurfaceInput& in) {
  if (!pending) return Route::Continue;
  // While a confirmation is pending, every event is marked handled and ends here with Route::Done,
  // including the swallowed ones.
  in.handled = true;
  const zelk_ui::Point pointer = app_.state_.read([](const MailState& s) { return s.pointer; });
  // The dialog rect is recomputed from bounds_ on each event, so hit testing follows a resized
  // window.
  switch (purge_dialog_event(in.event, pointer, app::centered_dialog_rect(app_.bounds_))) {
    case PurgeInput::Confirm:
      confirmed(in.doc);
      break;
    case PurgeInput::Cancel:
      pending.reset();
      // Cancelling sets the relayout flag itself; confirming gets it through
      // apply_queued_operations.
      app_.needs_relayout_ = true;
      break;
    case PurgeInput::Swallowed:
      break;
  }
  return Route::Done;
}

void PurgeDialogSurface::paint(const SurfacePaint& p) {
  if (pending) app::paint_purge_dialog(p.scene, p.t, p.text, p.theme, *pending, app_.bounds_);
}

std::optional<zelk_ui::AccessNode> PurgeDialogSurface::describe() const {
  if (!pending) return std::nullopt;
  return app::purge_dialog_access_node(*pending, app_.bounds_);
}

std::optional<zelk_ui::Rect> PurgeDialogSurface::focus_rect() const {
  return app::centered_dialog_rect(app_.bounds_);
}

std::optional<bool> PurgeDialogSurface::act(const zelk_ui::SemanticAction& action,
                                            zelk_document::Document& doc) {
  // Returns nullopt for addresses outside the bulk-purge prefix so other surfaces can take them.
  // Returns false for a purge-shaped address that fails to parse, arrives with no dialog open, or
  // comes with an action other than Activate.
  if (!action.address.starts_with(kBulkPurgePrefix)) return std::nullopt;
  const auto choice = parse_bulk_purge_address(action.address);
  const auto* kind = std::get_if<zelk_ui::Invocation>(&action.kind);
  if (!choice || !pending || kind == nullptr || *kind != zelk_ui::Invocation::Activate) {
    return false;
  }
  if (*choice == PurgeChoice::Confirm) {
    confirmed(doc);
  } else {
    pending.reset();
    app_.needs_relayout_ = true;
  }
  return true;
}

}  // namespace mail::app
