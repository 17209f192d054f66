/*
 * Builds the SMTP envelope from the account's trimmed address and every trimmed recipient of To,
 * Cc and Bcc in that order, refusing the whole send on the first address that check_mail_address
 * rejects.
 */
#include "smtp/smtp_envelope.hpp"

#include <fmt/format.h>

#include "outgoing/header_safety.hpp"
#include "outgoing/recipients.hpp"
#include "outgoing/trimmed_text.hpp"
#include "smtp/mail_address.hpp"

namespace mail::smtp {

std::expected<SmtpEnvelope, std::string> smtp_deliver(const StoredConfig& account,
                                                      const DraftData& draft) {
  SmtpEnvelope envelope;
  envelope.from = outgoing::trimmed(account.email);
  if (auto ok = check_mail_address(envelope.from); !ok) {
    return std::unexpected(fmt::format("invalid From address: {}", ok.error()));
  }
  for (const std::string* field : {&draft.to, &draft.cc, &draft.bcc}) {
    for (const Contact& contact : outgoing::parse_recipients(*field)) {
      const std::string address = outgoing::trimmed(contact.address);
      // The refused address reaches the message only through visible_text; this loop keeps
      // duplicates as they come.
      if (!check_mail_address(address)) {
        return std::unexpected(
            fmt::format("invalid recipient address: {}", outgoing::visible_text(address)));
      }
      envelope.recipients.push_back(address);
    }
  }
  // Reached when the three fields parse to no contacts at all.
  if (envelope.recipients.empty()) return std::unexpected(std::string("no valid recipients"));
  return envelope;
}

}  // namespace mail::smtp
