#pragma once
// What the context menu and the purge confirmation do. Each call borrows the shared state for one
// step at a time; draining the request queue that a command leaves behind is the caller's.
#include <cstddef>
#include <optional>

#include "app/context_menu/context_menu.hpp"
#include "document/document.hpp"
#include "state/app_request.hpp"
#include "state/mail_state.hpp"

namespace mail::app {

// The menu for an OpenContextMenu request, or none when the message is no longer loaded or offers
// no entries.
std::optional<ContextMenu> open_context_menu(const SharedMailState& state,
                                             const AppRequest::OpenContextMenu& request);

enum class ContextEntryRun : std::uint8_t {
  NoMenu,
  NoSuchEntry,
  MessageGone,  // the status line says so
  Ran,          // the caller drains the request queue
};

// Closes the menu in every case, then runs entry `index` on its message.
ContextEntryRun activate_context_entry(std::optional<ContextMenu>& menu, std::size_t index,
                                       const SharedMailState& state,
                                       zelk_document::Document& document);

// The ConfirmPurge request: pending for an all-Trash bulk selection, otherwise none with the
// reason in the status line.
std::optional<PurgeConfirmation> request_purge_confirmation(const SharedMailState& state);

// Deletes the bulk selection for good and says how many went; the caller drops the confirmation
// and drains the request queue. Answers the number deleted.
std::size_t purge_confirmed(const SharedMailState& state, zelk_document::Document& document);

}  // namespace mail::app
