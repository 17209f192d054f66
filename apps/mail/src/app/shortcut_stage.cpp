// The window's own keyboard shortcuts, beneath the panes: a key press that no surface and no
// pane took is looked up in the shortcut table and carried out on the shared state.
#include "app/mail_app.hpp"
#include "app/shortcuts/global_shortcuts.hpp"
#include "app/window_surfaces.hpp"
#include "state/user_actions.hpp"

namespace mail::app {

ShortcutContext ShellSurface::shortcut_context() const {
  ShortcutContext c;
  c.overlay_open = app_.shortcut_overlay().open;
  c.purge_pending = app_.purge_confirmation().has_value();
  c.menu_open = app_.context_menu().has_value();
  c.sheet_open = app_.setup_.is_open();
  c.composer_open = app_.composer_.is_open();
  c.welcome_shown = app_.shows_welcome();
  const bool detail = app_.shell_.has_detail() && app_.shell_.shows_detail();
  app_.state_.read([&](const MailState& s) {
    c.search_focused = s.search_focused;
    c.bulk_mode = s.bulk_mode;
    c.message_selected = s.selected.has_value();
    c.list_visible = !s.narrow_layout || !detail;
  });
  return c;
}

Route ShellSurface::route_shortcuts(const SurfaceInput& in) {
  app_.needs_relayout_ = true;
  const auto* key = std::get_if<zelk_ui::KeyEvent>(&in.event);
  if (key == nullptr) return Route::Done;
  const ShortcutCommand command = global_shortcut(*key, in.modifiers, shortcut_context());
  if (command == ShortcutCommand::None) return Route::Done;
  in.handled = run_shortcut(command, in.doc);
  return Route::Done;
}

bool ShellSurface::run_shortcut(ShortcutCommand command, zelk_document::Document& doc) {
  const std::optional<base::Uuid> selected =
      app_.state_.read([](const MailState& s) { return s.selected; });
  const auto bulk = [&](BulkAction action) {
    app_.state_.write([&](MailState& s) { run_bulk_action(s, doc, action, BulkWording::Done); });
  };
  switch (command) {
    case ShortcutCommand::None:
      return false;
    case ShortcutCommand::Refresh:
      app_.sync_current_account();
      return true;
    case ShortcutCommand::OpenSelected:
      if (!app_.state_.write([&](MailState& s) { return s.open_message(doc, *selected); }))
        return false;
      break;
    case ShortcutCommand::SelectNext:
    case ShortcutCommand::SelectPrevious:
      app_.state_.write(
          [&](MailState& s) { s.move_selection(command == ShortcutCommand::SelectNext ? 1 : -1); });
      // Also at the first or last row, where the selection stays: the key shows where it is.
      app_.reveal_list_selection();
      return true;
    case ShortcutCommand::LeaveBulkMode:
      app_.state_.write([](MailState& s) { s.leave_bulk_mode(); });
      return true;
    case ShortcutCommand::TrashBulkSelection:
      bulk(BulkAction::Trash);
      break;
    case ShortcutCommand::DeleteSelected:
      app_.state_.write(
          [&](MailState& s) { s.apply_message_command(doc, *selected, MessageCommand::Delete); });
      break;
    case ShortcutCommand::ConfirmPurge:
      app_.state_.write([](MailState& s) { ask_to_purge(s); });
      break;
    case ShortcutCommand::SelectAllVisible:
      app_.state_.write([](MailState& s) { s.select_all_visible(); });
      return true;
    case ShortcutCommand::FocusSearch:
      app_.state_.write([](MailState& s) {
        s.search_focus_requested = true;
        // A narrow window showing the reader or the drawer brings the list and its field back:
        // a hidden field would take every key while nothing on screen changed.
        if (s.narrow_layout) {
          s.push_request({AppRequest::ShowList{}});
          s.push_request({AppRequest::CloseDrawer{}});
        }
      });
      // Keys typed right after it, before the next frame, are the query and never shortcuts.
      app_.focus_list_search();
      break;
    case ShortcutCommand::PreviewSelected:
      app_.state_.write([&](MailState& s) {
        if (s.preview_message(*selected)) {
          s.status = "Previewing without changing this message’s read state";
        }
      });
      break;
    case ShortcutCommand::OpenShortcutOverlay:
      shortcut_overlay::open_shortcut_overlay(app_.surfaces_->card.card);
      return true;
    case ShortcutCommand::ToggleBulkMode:
      app_.state_.write([](MailState& s) { s.toggle_bulk_mode(); });
      return true;
    case ShortcutCommand::ComposeNew:
      app_.state_.write([](MailState& s) { s.push_request({AppRequest::ComposeNew{}}); });
      break;
    case ShortcutCommand::ArchiveBulkSelection:
      bulk(BulkAction::Archive);
      break;
    case ShortcutCommand::ArchiveSelected:
      app_.state_.write(
          [&](MailState& s) { s.apply_message_command(doc, *selected, MessageCommand::Archive); });
      break;
    case ShortcutCommand::ToggleStarSelected:
      // The flag command it queues goes out with the next drain.
      app_.state_.write([&](MailState& s) {
        s.apply_message_command(doc, *selected, MessageCommand::ToggleStar);
      });
      return true;
    case ShortcutCommand::ReplySelected:
      app_.state_.write([&](MailState& s) { s.push_request({AppRequest::Reply{*selected}}); });
      break;
    case ShortcutCommand::MarkBulkSelectionUnread:
      bulk(BulkAction::MarkUnread);
      return true;
    case ShortcutCommand::MarkSelectedUnread:
      app_.state_.write([&](MailState& s) { s.set_read(doc, *selected, false); });
      return true;
  }
  app_.apply_queued_operations();
  return true;
}

}  // namespace mail::app
