// The account setup sheet as a surface of the window: what it takes from the application, its
// opening, and what the window asks of a surface. The sheet itself lives in setup/.
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"

namespace mail::app {

SetupServices MailApp::setup_services() {
  SetupServices services(state_);
  services.send_engine_command = [this](EngineCommand command) {
    return send_engine_command(std::move(command));
  };
  services.has_engine = engine_.has_value();
  if (sample_dir_) services.sample_dir = sample_dir_->as_sample_dir_state();
  // Scenes are predictable and offline: their look-ups use the built-in tables only.
  services.offline_discovery = sample_dir_.has_value();
  services.accounts_saved = [this](const std::optional<std::string>& active_id) {
    active_account_id_ = active_id;
  };
  services.account_removed = [this](bool was_current, const std::string& address) {
    initial_sync_done_ = false;
    forget_account_status(address);
    // The document's draft is the account in use's: it goes with that account at the next
    // document step (the sheet has no document to hand).
    if (was_current) drafts_.account_removed();
  };
  return services;
}

void MailApp::open_setup(std::optional<std::size_t> edit) {
  setup_.open(edit);
  surfaces_->menu.menu.reset();
  needs_relayout_ = true;
}

bool SetupSurface::covers_panes() const {
  return app_.setup_.is_open();
}

Route SetupSurface::route(const SurfaceInput& in) {
  SetupSheet& setup = app_.setup_;
  if (!setup.is_open()) return Route::Continue;
  if (!setup.handle_escape(in.event)) setup.handle_event(in.event, in.modifiers, in.doc, in.scale);
  // The sheet is modal: what it did not use still never reaches the panes beneath it.
  in.handled = true;
  app_.needs_relayout_ = true;
  return Route::Done;
}

void SetupSurface::lay_out(const SurfaceLayout&) {
  app_.setup_.set_viewport(app_.bounds_);
}

void SetupSurface::paint(const SurfacePaint& p) {
  SetupSheet& setup = app_.setup_;
  if (!setup.is_open()) return;
  // The sheet lays itself out with this renderer (measuring again only when the catalogue or
  // theme moved), then paints that layout.
  const zelk_ui::Point pointer = app_.state_.read([](const MailState& s) { return s.pointer; });
  setup.paint(p.scene, p.t, p.text, p.theme, p.cx, pointer);
}

std::optional<zelk_ui::AccessNode> SetupSurface::describe() const {
  if (!app_.setup_.is_open()) return std::nullopt;
  return app_.setup_.accessibility();
}

std::optional<bool> SetupSurface::act(const zelk_ui::SemanticAction& action,
                                      zelk_document::Document&) {
  constexpr std::string_view kSetup = "mail.setup:";
  const std::string_view address = action.address;
  if (!address.starts_with(kSetup)) return std::nullopt;
  if (!app_.setup_.perform_action(address.substr(kSetup.size()), action.kind)) return false;
  app_.needs_relayout_ = true;
  return true;
}

std::optional<zelk_ui::Rect> SetupSurface::focus_rect() const {
  return app_.setup_.card_rect();
}

bool SetupSurface::is_dirty() const {
  return app_.setup_.is_dirty();
}

void SetupSurface::clear_dirty() {
  app_.setup_.clear_dirty();
}

std::optional<zelk_ui::Instant> SetupSurface::next_wakeup(zelk_ui::Instant tick) const {
  // Verification and discovery run in the background; their results are taken every frame.
  if (app_.setup_.verification_running() || app_.setup_.discovery_running()) return tick;
  return std::nullopt;
}

}  // namespace mail::app
