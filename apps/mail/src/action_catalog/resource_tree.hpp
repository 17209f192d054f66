#pragma once
// The whole catalogue from one snapshot: the root with the accounts, the seven role folders
// (the current one with its conversations) and the user folders. Built anew for every listing.
#include <array>
#include <span>
#include <vector>

#include "action_catalog/mailbox_snapshot.hpp"
#include "actions/resource.hpp"

namespace mail::action_catalog {

inline constexpr std::size_t kMaxListedMessages = 100;

// The order of the role folders under the root: Trash comes last, after Junk.
inline constexpr std::array<FolderRole, 7> kTreeFolderOrder = {
    FolderRole::Inbox,   FolderRole::Starred, FolderRole::Sent, FolderRole::Drafts,
    FolderRole::Archive, FolderRole::Junk,    FolderRole::Trash};

// "mail.thread:<folder key>:<conversation key>" per conversation of the newest-first
// `messages`, walked from the oldest and looking at no more than 100 of them; the oldest
// conversation first, each with its members oldest first.
std::vector<zelk_actions::Resource> conversation_resources(
    FolderRole folder, std::span<const MessageSummary> messages);

// A list holding exactly one element: the root "mail.mailbox" with all its children.
std::vector<zelk_actions::Resource> mailbox_resource_tree(const MailboxSnapshot& snapshot);

}  // namespace mail::action_catalog
