// The compose window in the window: its routing stage, its paint layer and its semantic
// addresses. The window itself hit tests, paints and describes from one list of rectangles.
#include "app/mail_app.hpp"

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

MailApp::Route MailApp::route_composer(const zelk_ui::Event& event,
                                       const zelk_ui::Modifiers& modifiers,
                                       zelk_document::Document& doc, bool& handled, double scale) {
  if (!composer_.is_open()) return Route::Continue;
  const bool plain_before = composer_.plain_text_mode();
  const compose::ComposeEventResult result = composer_.handle_event(event, modifiers, doc, scale);
  carry_out_compose_request(result.request, doc);
  if (composer_.plain_text_mode() != plain_before) {
    store_compose_format(composer_.plain_text_mode());
  }
  if (!result.handled) return Route::Continue;
  handled = true;
  needs_relayout_ = true;
  return Route::Done;
}

void MailApp::paint_composer(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                             zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                             zelk_ui::DrawContext& cx, const zelk_ui::PermissionContext&) {
  if (!composer_.is_open()) return;
  // The window measures its rows from the renderer it is painted with.
  composer_.update_metrics(text, theme);
  composer_.draw_composer(scene, t, text, theme, cx);
  composer_.draw_fields(scene, t, text, theme, cx);
}

std::optional<bool> MailApp::perform_compose_action(const zelk_ui::SemanticAction& action,
                                                    zelk_document::Document& doc) {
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
        store_compose_format(composer_.plain_text_mode());
      }
      needs_relayout_ = true;
      return true;
    case compose::ComposeOutcome::Attach:
      carry_out_compose_request(compose::ComposeRequest::Attach, doc);
      return true;
    case compose::ComposeOutcome::Send:
      carry_out_compose_request(compose::ComposeRequest::Send, doc);
      return true;
    case compose::ComposeOutcome::Save:
      carry_out_compose_request(compose::ComposeRequest::Save, doc);
      return true;
    case compose::ComposeOutcome::Discarded:
      carry_out_compose_request(compose::ComposeRequest::Discarded, doc);
      return true;
  }
  return false;
}

}  // namespace mail::app
