// The account setup sheet's place in the window: what it takes from the application, and its
// routing, painting and opening. The sheet itself lives in setup/.
#include "app/mail_app.hpp"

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
  services.account_removed = [this](bool was_current) {
    initial_sync_done_ = false;
    // The document's draft is the account in use's: it goes with that account at the next
    // document step (the sheet has no document to hand).
    if (was_current) removed_account_draft_ = true;
  };
  return services;
}

void MailApp::open_setup(std::optional<std::size_t> edit) {
  setup_.open(edit);
  context_menu_.reset();
  needs_relayout_ = true;
}

MailApp::Route MailApp::route_setup(const zelk_ui::Event& event,
                                    const zelk_ui::Modifiers& modifiers,
                                    zelk_document::Document& doc, bool& handled, double scale) {
  if (!setup_.is_open()) return Route::Continue;
  if (!setup_.handle_escape(event)) setup_.handle_event(event, modifiers, doc, scale);
  // The sheet is modal: what it did not use still never reaches the panes beneath it.
  handled = true;
  needs_relayout_ = true;
  return Route::Done;
}

void MailApp::paint_setup(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                          zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                          zelk_ui::DrawContext& cx, const zelk_ui::PermissionContext&) {
  if (!setup_.is_open()) return;
  // Measuring only refreshes the sheet's cached text sizes when the catalogue or theme moved.
  setup_.measure(text, theme);
  const zelk_ui::Point pointer = state_.read([](const MailState& s) { return s.pointer; });
  setup_.paint(scene, t, text, theme, cx, pointer);
}

}  // namespace mail::app
