#pragma once
// Which server mailbox a folder role lives in and which messages of it belong to the role.
#include <string_view>
#include <utility>

#include "records/folder_role.hpp"

namespace mail::imap {

enum class SearchKey { All, Flagged };

// Starred is the Inbox's flagged messages; every other role is its own mailbox, all of it.
std::pair<std::string_view, SearchKey> imap_mailbox_and_search_key(FolderRole role);
// The folder the messages fetched for the role live in: a Starred message is an Inbox message,
// since Starred is a view, not a place.
FolderRole fetched_folder(FolderRole role);

}  // namespace mail::imap
