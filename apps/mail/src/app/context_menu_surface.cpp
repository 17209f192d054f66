// The message context menu as a surface of the window: its routing, paint, description and
// semantic actions. What it decides lives in app/context_menu; this file only carries it out on
// the application.
#include "app/context_menu/context_menu_access.hpp"
#include "app/context_menu/context_menu_address.hpp"
#include "app/context_menu/context_menu_commands.hpp"
#include "app/context_menu/context_menu_geometry.hpp"
#include "app/context_menu/context_menu_input.hpp"
#include "app/context_menu/context_menu_paint.hpp"
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"

namespace mail::app {

// Answers true only when the entry actually ran.
bool MailApp::activate_context_entry(std::size_t index, zelk_document::Document& doc) {
  return surfaces_->menu.activate(index, doc);
}

void MailApp::open_context_menu(const AppRequest::OpenContextMenu& request) {
  // Replaces any open menu; when the message is gone the result is none, which closes the current
  // menu.
  surfaces_->menu.menu = app::open_context_menu(state_, request);
}

bool ContextMenuSurface::activate(std::size_t index, zelk_document::Document& doc) {
  const ContextEntryRun run = app::activate_context_entry(menu, index, app_.state_, doc);
  // A relayout is flagged for every outcome because the menu is closed in each one; queued
  // operations are applied only after a command ran.
  app_.needs_relayout_ = true;
  if (run != ContextEntryRun::Ran) return false;
  app_.apply_queued_operations();
  return true;
}

// Only key and pointer button events are claimed while the menu is open. Other events, such as
// moves, continue to the panes beneath.
Route ContextMenuSurface::route(const SurfaceInput& in) {
  if (!menu) return Route::Continue;
  if (const auto* key = std::get_if<zelk_ui::KeyEvent>(&in.event)) {
    // While the menu is open it keeps every key, also one whose entry could not run.
    in.handled = true;
    app_.needs_relayout_ = true;
    const MenuInput input = context_menu_key(*menu, *key);
    // Consumed leaves the menu open; any selection change is shown through the relayout flagged
    // above.
    if (input.kind == MenuInput::Kind::Close) menu.reset();
    if (input.kind == MenuInput::Kind::Activate) activate(input.entry, in.doc);
    return Route::Done;
  }
  const auto* button = std::get_if<zelk_ui::PointerButton>(&in.event);
  if (button == nullptr) return Route::Continue;
  // Button events carry no position, so the pointer from the last move is read from the state.
  const zelk_ui::Point pointer = app_.state_.read([](const MailState& s) { return s.pointer; });
  const ContextMenuGeometry geometry =
      context_menu_geometry(*menu, app_.bounds_, app_.layout_theme_.text_scale);
  const MenuInput input = context_menu_button(geometry, *button, pointer);
  if (input.kind == MenuInput::Kind::Pass) return Route::Continue;
  in.handled = true;
  app_.needs_relayout_ = true;
  if (input.kind == MenuInput::Kind::Activate) {
    activate(input.entry, in.doc);
  } else {
    // context_menu_button answers only Pass, Activate or Close, so this branch closes the menu.
    menu.reset();
  }
  return Route::Done;
}

void ContextMenuSurface::paint(const SurfacePaint& p) {
  if (!menu) return;
  app_.state_.read([&](const MailState& s) {
    app::paint_context_menu(p.scene, p.t, p.text, p.theme, *menu, s, app_.bounds_, s.pointer);
  });
}

std::optional<zelk_ui::AccessNode> ContextMenuSurface::describe() const {
  if (!menu) return std::nullopt;
  return app_.state_.read([&](const MailState& s) {
    return app::context_menu_access_node(*menu, s, app_.bounds_, app_.layout_theme_.text_scale);
  });
}

std::optional<bool> ContextMenuSurface::act(const zelk_ui::SemanticAction& action,
                                            zelk_document::Document& doc) {
  // An address without the prefix answers none, so other surfaces may claim it. A prefixed address
  // that is malformed, names another message, is out of range or is not an invocation answers
  // false: claimed, but nothing done.
  if (!action.address.starts_with(kContextAddressPrefix)) return std::nullopt;
  const auto address = parse_context_entry_address(action.address);
  const auto* kind = std::get_if<zelk_ui::Invocation>(&action.kind);
  if (!address || !menu || kind == nullptr || menu->message != address->message ||
      address->entry >= menu->entries.size()) {
    return false;
  }
  if (*kind == zelk_ui::Invocation::Activate) return activate(address->entry, doc);
  if (*kind == zelk_ui::Invocation::Focus) {
    // Focus moves the selection without running the entry.
    menu->selected = address->entry;
    app_.needs_relayout_ = true;
    return true;
  }
  return false;
}

}  // namespace mail::app
