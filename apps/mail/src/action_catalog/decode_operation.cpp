/*
 * Decodes only payloads of the exact operation kind. Any other kind comes back absent instead of
 * as a decode error, and a matching payload is parsed as JSON into a MailOperation.
 */
#include "action_catalog/decode_operation.hpp"

#include "action_catalog/payloads.hpp"
#include "base/json.hpp"

namespace mail::action_catalog {

std::optional<std::expected<MailOperation, std::string>> decode_mail_operation(
    std::string_view payload_kind, std::string_view bytes) {
  if (payload_kind != kMailOperationKind) return std::nullopt;
  return base::json::from_text<MailOperation>(bytes);
}

}  // namespace mail::action_catalog
