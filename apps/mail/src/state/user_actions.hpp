#pragma once
// What a user does to the mail of a window, one function per action, whichever way it came in: a
// click on a pane, a key, or a semantic address from assistive technology or automation. Each
// channel checks what it needs on its own side (a hit, the keys' context, an address that still
// names something) and then calls the function here, so that the channels cannot drift apart.
#include <cstddef>
#include <cstdint>

#include "base/uuid.hpp"
#include "document/document.hpp"
#include "records/folder_role.hpp"
#include "state/mail_state.hpp"
#include "state/message_command.hpp"

namespace mail {

// How a bulk action's status line reads: the list's toolbar names the button that was pressed
// ("Archive 2 messages"); keys and semantic verbs say what was done ("Archived 2 messages").
enum class BulkWording : std::uint8_t { ButtonLabel, Done };

// Makes the account at `account` current (the current one stays when there is none), shows its
// folder `role` and closes the drawer.
void open_folder(MailState& s, std::size_t account, FolderRole role);

// A list row activated: in bulk mode it joins or leaves the bulk selection; otherwise a draft
// goes back to the composer and any other message opens in the reader. False when bulk mode
// could not take the row because it is not loaded.
bool activate_row(MailState& s, zelk_document::Document& doc, const base::Uuid& id);

// Runs `action` on the bulk selection and, when that changed any message, says how many in
// `wording`. Purge only asks for the user's confirmation. The number of messages acted on.
std::size_t run_bulk_action(MailState& s, zelk_document::Document& doc, BulkAction action,
                            BulkWording wording);

// Asks to purge the bulk selection; nothing is purged before the user confirms.
void ask_to_purge(MailState& s);

}  // namespace mail
