/*
 * Carries out context menu and purge steps on the shared mail state, each inside one read or write
 * closure. open_context_menu builds a menu from the state's entries for a message.
 * activate_context_entry consumes that menu and applies one command. request_purge_confirmation
 * checks the bulk selection before the dialog opens, and purge_confirmed applies the purge and
 * writes the outcome to the status line.
 */
#include "app/context_menu/context_menu_commands.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace mail::app {

std::optional<ContextMenu> open_context_menu(const SharedMailState& state,
                                             const AppRequest::OpenContextMenu& request) {
  std::vector<MessageCommand> entries = state.read([&](const MailState& s) {
    // A request for a message that is gone by now opens nothing.
    if (s.store().get(request.id) == nullptr) return std::vector<MessageCommand>{};
    return s.context_menu_entries(request.id);
  });
  if (entries.empty()) return std::nullopt;
  // The selection starts on the first entry, and the menu is anchored at the request's point.
  return ContextMenu{request.id, std::move(entries), {request.x, request.y}, 0};
}

ContextEntryRun activate_context_entry(std::optional<ContextMenu>& menu, std::size_t index,
                                       const SharedMailState& state,
                                       zelk_document::Document& document) {
  if (!menu) return ContextEntryRun::NoMenu;
  // The menu is moved out and reset before any check, so NoSuchEntry and MessageGone also leave it
  // closed.
  const ContextMenu taken = std::move(*menu);
  menu.reset();
  if (index >= taken.entries.size()) return ContextEntryRun::NoSuchEntry;
  return state.write([&](MailState& s) {
    // The message is checked again inside the write, because it can disappear between opening the
    // menu and activating an entry.
    if (s.store().get(taken.message) == nullptr) {
      s.status = "That message is no longer available.";
      return ContextEntryRun::MessageGone;
    }
    s.apply_message_command(document, taken.message, taken.entries[index]);
    return ContextEntryRun::Ran;
  });
}

std::optional<PurgeConfirmation> request_purge_confirmation(const SharedMailState& state) {
  return state.write([](MailState& s) -> std::optional<PurgeConfirmation> {
    const std::vector<base::Uuid> ids = s.bulk_selected_ids();
    if (ids.empty()) {
      s.status = "Select messages before deleting them permanently";
      return std::nullopt;
    }
    // A selected id that is missing from the store counts as not in Trash, which refuses the whole
    // selection.
    const bool all_trash = std::ranges::all_of(ids, [&](const base::Uuid& id) {
      const MailMessage* m = s.store().get(id);
      return m != nullptr && m->folder == FolderRole::Trash;
    });
    if (!all_trash) {
      s.status = "Permanent deletion requires an all-Trash selection";
      return std::nullopt;
    }
    // The count is taken when the dialog opens; purge_confirmed reports the count
    // apply_bulk_action actually purges, which can differ.
    return PurgeConfirmation{ids.size()};
  });
}

std::size_t purge_confirmed(const SharedMailState& state, zelk_document::Document& document) {
  return state.write([&](MailState& s) {
    const std::size_t count = s.apply_bulk_action(document, BulkAction::Purge);
    if (count == 0) {
      s.status = "Nothing was deleted; the selected messages changed before confirmation";
    } else {
      // For example, 1 gives "Permanently deleted 1 trashed message" and 4 gives "Permanently
      // deleted 4 trashed messages".
      s.status =
          fmt::format("Permanently deleted {} trashed message{}", count, count == 1 ? "" : "s");
    }
    return count;
  });
}

}  // namespace mail::app
