/*
 * Declares the operations a mail window accepts as plain structs that are gathered into the
 * MailOperation variant, along with the JSON codec specialisation that writes and reads that
 * variant. Each struct compares member by member through a defaulted operator==. Two operations
 * are therefore equal only when they are the same alternative and every field matches, such as the
 * same id for two Reply values.
 */
#pragma once
// Operations on the window, payload kind "mail.operation". Written externally tagged like
// MailAction: {"Reply":{"id":"..."}}, "ComposeNew".
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "base/json.hpp"

namespace mail {
namespace operation {

struct ComposeNew {
  bool operator==(const ComposeNew&) const = default;
};
struct RefreshCurrentFolder {
  bool operator==(const RefreshCurrentFolder&) const = default;
};
struct RevealFolder {
  std::string folder;  // a folder role key
  bool operator==(const RevealFolder&) const = default;
};
struct RevealAccount {
  std::string id;
  bool operator==(const RevealAccount&) const = default;
};
struct RevealMessage {
  std::string id;
  bool operator==(const RevealMessage&) const = default;
};
struct InspectMessage {
  std::string id;
  bool operator==(const InspectMessage&) const = default;
};
struct Reply {
  std::string id;
  bool operator==(const Reply&) const = default;
};
struct ReplyAll {
  std::string id;
  bool operator==(const ReplyAll&) const = default;
};
struct Forward {
  std::string id;
  bool operator==(const Forward&) const = default;
};
struct RevealDraft {
  bool operator==(const RevealDraft&) const = default;
};
struct SaveAttachment {
  std::string message_id;
  std::uint64_t index = 0;  // the attachment's position in the message
  bool operator==(const SaveAttachment&) const = default;
};
// Carries a whole prepared message as four strings, with no id pointing at a stored message.
struct PrepareCalendarInvitation {
  std::string to;
  std::string subject;
  std::string body;
  std::string calendar_ics;
  bool operator==(const PrepareCalendarInvitation&) const = default;
};

}  // namespace operation

using MailOperation =
    std::variant<operation::ComposeNew, operation::RefreshCurrentFolder, operation::RevealFolder,
                 operation::RevealAccount, operation::RevealMessage, operation::InspectMessage,
                 operation::Reply, operation::ReplyAll, operation::Forward, operation::RevealDraft,
                 operation::SaveAttachment, operation::PrepareCalendarInvitation>;

}  // namespace mail

// Only declared here. read reports bad input as an error string in the expected rather than by
// throwing.
template <>
struct base::json::Codec<mail::MailOperation> {
  static Value write(const mail::MailOperation& operation);
  static std::expected<mail::MailOperation, std::string> read(const Value& v);
};
