// The message context menu and the permanent-deletion confirmation as surfaces of the window:
// their routing stages, paint layers, requests and semantic actions. What they decide lives in
// app/context_menu; this file only carries it out on the application.
#include "app/context_menu/context_menu_access.hpp"
#include "app/context_menu/context_menu_address.hpp"
#include "app/context_menu/context_menu_commands.hpp"
#include "app/context_menu/context_menu_geometry.hpp"
#include "app/context_menu/context_menu_input.hpp"
#include "app/context_menu/context_menu_paint.hpp"
#include "app/mail_app.hpp"

namespace mail::app {

bool MailApp::activate_context_entry(std::size_t index, zelk_document::Document& doc) {
  const ContextEntryRun run = app::activate_context_entry(context_menu_, index, state_, doc);
  needs_relayout_ = true;
  if (run != ContextEntryRun::Ran) return false;
  apply_queued_operations();
  return true;
}

void MailApp::purge_confirmed(zelk_document::Document& doc) {
  app::purge_confirmed(state_, doc);
  purge_confirmation_.reset();
  apply_queued_operations();
}

void MailApp::open_context_menu(const AppRequest::OpenContextMenu& request) {
  context_menu_ = app::open_context_menu(state_, request);
}

void MailApp::ask_purge_confirmation() {
  if (auto pending = request_purge_confirmation(state_)) purge_confirmation_ = *pending;
}

MailApp::Route MailApp::route_purge_confirmation(const zelk_ui::Event& event,
                                                 const zelk_ui::Modifiers&,
                                                 zelk_document::Document& doc, bool& handled,
                                                 double) {
  if (!purge_confirmation_) return Route::Continue;
  handled = true;
  const zelk_ui::Point pointer = state_.read([](const MailState& s) { return s.pointer; });
  switch (purge_dialog_event(event, pointer, app::centered_dialog_rect(bounds_))) {
    case PurgeInput::Confirm:
      purge_confirmed(doc);
      break;
    case PurgeInput::Cancel:
      purge_confirmation_.reset();
      needs_relayout_ = true;
      break;
    case PurgeInput::Swallowed:
      break;
  }
  return Route::Done;
}

MailApp::Route MailApp::route_context_menu_keys(const zelk_ui::Event& event,
                                                const zelk_ui::Modifiers&,
                                                zelk_document::Document& doc, bool& handled,
                                                double) {
  const auto* key = std::get_if<zelk_ui::KeyEvent>(&event);
  if (!context_menu_ || key == nullptr) return Route::Continue;
  // While the menu is open it keeps every key, also one whose entry could not run.
  handled = true;
  needs_relayout_ = true;
  const MenuInput input = context_menu_key(*context_menu_, *key);
  if (input.kind == MenuInput::Kind::Close) context_menu_.reset();
  if (input.kind == MenuInput::Kind::Activate) activate_context_entry(input.entry, doc);
  return Route::Done;
}

MailApp::Route MailApp::route_context_menu_buttons(const zelk_ui::Event& event,
                                                   const zelk_ui::Modifiers&,
                                                   zelk_document::Document& doc, bool& handled,
                                                   double) {
  const auto* button = std::get_if<zelk_ui::PointerButton>(&event);
  if (!context_menu_ || button == nullptr) return Route::Continue;
  const zelk_ui::Point pointer = state_.read([](const MailState& s) { return s.pointer; });
  const ContextMenuGeometry geometry =
      context_menu_geometry(*context_menu_, bounds_, layout_theme_.text_scale);
  const MenuInput input = context_menu_button(geometry, *button, pointer);
  if (input.kind == MenuInput::Kind::Pass) return Route::Continue;
  handled = true;
  needs_relayout_ = true;
  if (input.kind == MenuInput::Kind::Activate) {
    activate_context_entry(input.entry, doc);
  } else {
    context_menu_.reset();
  }
  return Route::Done;
}

void MailApp::paint_context_menu(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                 zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                 zelk_ui::DrawContext&, const zelk_ui::PermissionContext&) {
  if (!context_menu_) return;
  state_.read([&](const MailState& s) {
    app::paint_context_menu(scene, t, text, theme, *context_menu_, s, bounds_, s.pointer);
  });
}

void MailApp::paint_purge_dialog(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                 zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                 zelk_ui::DrawContext&, const zelk_ui::PermissionContext&) {
  if (purge_confirmation_) {
    app::paint_purge_dialog(scene, t, text, theme, *purge_confirmation_, bounds_);
  }
}

std::optional<zelk_ui::AccessNode> MailApp::context_menu_access_node() const {
  if (!context_menu_) return std::nullopt;
  return state_.read([&](const MailState& s) {
    return app::context_menu_access_node(*context_menu_, s, bounds_, layout_theme_.text_scale);
  });
}

std::optional<zelk_ui::AccessNode> MailApp::purge_dialog_access_node() const {
  if (!purge_confirmation_) return std::nullopt;
  return app::purge_dialog_access_node(*purge_confirmation_, bounds_);
}

std::optional<bool> MailApp::perform_context_menu_action(const zelk_ui::SemanticAction& action,
                                                         zelk_document::Document& doc) {
  if (action.address.starts_with(kBulkPurgePrefix)) {
    const auto choice = parse_bulk_purge_address(action.address);
    const auto* kind = std::get_if<zelk_ui::Invocation>(&action.kind);
    if (!choice || !purge_confirmation_ || kind == nullptr ||
        *kind != zelk_ui::Invocation::Activate) {
      return false;
    }
    if (*choice == PurgeChoice::Confirm) {
      purge_confirmed(doc);
    } else {
      purge_confirmation_.reset();
      needs_relayout_ = true;
    }
    return true;
  }
  if (!action.address.starts_with(kContextAddressPrefix)) return std::nullopt;
  const auto address = parse_context_entry_address(action.address);
  const auto* kind = std::get_if<zelk_ui::Invocation>(&action.kind);
  if (!address || !context_menu_ || kind == nullptr || context_menu_->message != address->message ||
      address->entry >= context_menu_->entries.size()) {
    return false;
  }
  if (*kind == zelk_ui::Invocation::Activate) return activate_context_entry(address->entry, doc);
  if (*kind == zelk_ui::Invocation::Focus) {
    context_menu_->selected = address->entry;
    needs_relayout_ = true;
    return true;
  }
  return false;
}

}  // namespace mail::app
