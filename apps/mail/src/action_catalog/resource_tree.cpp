/*
 * Turns a mailbox snapshot into one root resource: accounts, the role folders in fixed order, then
 * the user folders. Only the snapshot's current folder gets children, its messages grouped into
 * conversations by thread id, each conversation holding one message resource per member.
 */
#include "action_catalog/resource_tree.hpp"

#include <fmt/core.h>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "action_catalog/account_resources.hpp"
#include "action_catalog/folder_resource.hpp"
#include "action_catalog/mailbox_resource.hpp"
#include "action_catalog/message_resource.hpp"

namespace mail::action_catalog {
namespace {

// A conversation being gathered: its thread id, the subject of its first-seen member and pointers
// into the caller's message span, valid only during the call.
struct Conversation {
  std::string key;
  std::string subject;
  std::vector<const MessageSummary*> members;
};

}  // namespace

std::vector<zelk_actions::Resource> conversation_resources(
    FolderRole folder, std::span<const MessageSummary> messages) {
  // With 250 messages this keeps indices 150 to 249, and the reverse walk below starts at index
  // 249.
  const std::span<const MessageSummary> looked_at =
      messages.last(std::min(messages.size(), kMaxListedMessages));
  std::vector<Conversation> groups;
  std::unordered_map<std::string, std::size_t> index_of;
  for (auto it = looked_at.rbegin(); it != looked_at.rend(); ++it) {
    // The prospective index is the current group count, so a new thread id maps to the group
    // pushed next; a repeated id keeps its first index.
    const auto [found, inserted] = index_of.try_emplace(it->thread_id, groups.size());
    if (inserted) groups.push_back({it->thread_id, it->thread_subject, {}});
    groups[found->second].members.push_back(&*it);
  }
  std::vector<zelk_actions::Resource> out;
  out.reserve(groups.size());
  for (const Conversation& group : groups) {
    zelk_actions::Resource thread(fmt::format("mail.thread:{}:{}", folder_key(folder), group.key),
                                  "mail.thread",
                                  group.subject.empty() ? std::string(kNoSubject) : group.subject);
    for (const MessageSummary* member : group.members) thread.with_child(message_resource(*member));
    out.push_back(std::move(thread));
  }
  return out;
}

std::vector<zelk_actions::Resource> mailbox_resource_tree(const MailboxSnapshot& snapshot) {
  zelk_actions::Resource root = mailbox_actions(snapshot);
  root.with_child(account_resources(snapshot.accounts));
  for (FolderRole role : kTreeFolderOrder) {
    zelk_actions::Resource folder = folder_resource(role, snapshot.has_draft);
    if (role == snapshot.folder) {
      // Only the current folder is filled; the other role folders are listed without
      // conversations.
      for (zelk_actions::Resource& thread : conversation_resources(role, snapshot.messages)) {
        folder.with_child(std::move(thread));
      }
    }
    root.with_child(std::move(folder));
  }
  for (const auto& [id, name] : snapshot.user_folders) {
    root.with_child(user_folder_resource(id, name));
  }
  std::vector<zelk_actions::Resource> tree;
  tree.push_back(std::move(root));
  return tree;
}

}  // namespace mail::action_catalog
