/*
 * Maps a folder role to the server mailbox and search that fetch it, and to the folder its
 * messages are stored under.
 */
#include "imap/mailbox_addressing.hpp"

namespace mail::imap {

std::pair<std::string_view, SearchKey> imap_mailbox_and_search_key(FolderRole role) {
  // Starred has no mailbox of its own, so it is INBOX searched for flagged messages.
  if (role == FolderRole::Starred) return {"INBOX", SearchKey::Flagged};
  return {folder_server_mailbox(role), SearchKey::All};
}

FolderRole fetched_folder(FolderRole role) {
  return role == FolderRole::Starred ? FolderRole::Inbox : role;
}

}  // namespace mail::imap
