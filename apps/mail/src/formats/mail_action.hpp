/*
 * Each action is a plain struct with defaulted equality, and MailAction is the variant of all
 * eleven. Message actions carry a list of message ids, folder actions a single folder id. The JSON
 * codec is only declared here; its definition builds on per-type shapes in mail_action.cpp.
 */
#pragma once
// The typed actions on the mailbox, payload kind "mail.action". Written externally tagged:
// {"Move":{"ids":[...],"folder":"archive"}}, {"SaveDraft":{...draft...}}, "DiscardDraft".
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "formats/draft.hpp"

namespace mail {
namespace action {

struct SetRead {
  std::vector<std::string> ids;
  bool read = false;
  bool operator==(const SetRead&) const = default;
};
struct SetStarred {
  std::vector<std::string> ids;
  bool starred = false;
  bool operator==(const SetStarred&) const = default;
};
struct Move {
  std::vector<std::string> ids;
  // The target folder as a string key, such as "archive" in the example above.
  std::string folder;
  bool operator==(const Move&) const = default;
};
struct Purge {
  std::vector<std::string> ids;
  bool operator==(const Purge&) const = default;
};
struct AddLabel {
  std::vector<std::string> ids;
  std::string label;
  bool operator==(const AddLabel&) const = default;
};
struct RemoveLabel {
  std::vector<std::string> ids;
  std::string label;
  bool operator==(const RemoveLabel&) const = default;
};
// Folder actions name one folder by id instead of a list of messages.
struct CreateFolder {
  std::string id;
  std::string name;
  bool operator==(const CreateFolder&) const = default;
};
struct RenameFolder {
  std::string id;
  std::string name;
  bool operator==(const RenameFolder&) const = default;
};
struct DeleteFolder {
  std::string id;
  bool operator==(const DeleteFolder&) const = default;
};
// Wraps a whole draft, whose own codec decides its JSON shape.
struct SaveDraft {
  DraftData draft;
  bool operator==(const SaveDraft&) const = default;
};
// With no fields, any two values compare equal.
struct DiscardDraft {
  bool operator==(const DiscardDraft&) const = default;
};

}  // namespace action

using MailAction =
    std::variant<action::SetRead, action::SetStarred, action::Move, action::Purge, action::AddLabel,
                 action::RemoveLabel, action::CreateFolder, action::RenameFolder,
                 action::DeleteFolder, action::SaveDraft, action::DiscardDraft>;

}  // namespace mail

// Declared here for the variant as a whole; each alternative's shape lives with the definition.
template <>
struct base::json::Codec<mail::MailAction> {
  static Value write(const mail::MailAction& action);
  static std::expected<mail::MailAction, std::string> read(const Value& v);
};
