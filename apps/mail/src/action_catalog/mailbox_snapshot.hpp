#pragma once
// The self-contained copies the action catalogue and the search index are built from. Filled
// fresh for every listing on the UI thread; nothing in them points back into the mail state.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/folder_role.hpp"
#include "records/message.hpp"

namespace mail::action_catalog {

inline constexpr std::string_view kDefaultMailboxName = "Mailbox";

struct AttachmentSummary {
  std::string file_name;
  std::uint64_t size = 0;  // the recorded size in bytes
  bool available = false;  // downloaded and with content

  bool operator==(const AttachmentSummary&) const = default;
};

// A message's attachments as summaries say them, in the message's order.
std::vector<AttachmentSummary> attachment_summaries(const MailMessage& message);

struct MessageSummary {
  std::string id;         // the message UUID, hyphenated lower case
  std::string thread_id;  // the id, or the conversation key inside a snapshot
  std::string subject;    // as stored
  std::string thread_subject;
  std::vector<std::string> labels;
  std::vector<AttachmentSummary> attachments;
  bool read = false;
  bool starred = false;
  FolderRole folder = FolderRole::Inbox;

  // Every field from the message; thread_id is the id text.
  static MessageSummary from_message(const MailMessage& message);

  bool operator==(const MessageSummary&) const = default;
};

struct AccountSummary {
  std::string id;
  std::string label;
  bool active = false;

  bool operator==(const AccountSummary&) const = default;
};

struct MailboxSnapshot {
  std::string name = std::string(kDefaultMailboxName);  // the current account's address
  std::vector<AccountSummary> accounts;                 // in configured order
  std::vector<MessageSummary> messages;  // the current folder, newest first, at most 100
  std::vector<std::pair<std::string, std::string>> user_folders;  // (id, name)
  bool has_draft = false;
  bool connected = false;  // an engine runs and the name is not the default
  FolderRole folder = FolderRole::Inbox;
};

}  // namespace mail::action_catalog
