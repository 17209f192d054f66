#pragma once
// Turns a "mail.operation" payload back into a MailOperation for the application's operation
// hooks.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/mail_operation.hpp"

namespace mail::action_catalog {

// Absent when the kind is not exactly "mail.operation" (the payload is someone else's);
// otherwise the operation, or the JSON decoder's message.
std::optional<std::expected<MailOperation, std::string>> decode_mail_operation(
    std::string_view payload_kind, std::string_view bytes);

}  // namespace mail::action_catalog
