#pragma once
// The SMTP envelope of a send: the account's address as sender and every To, Cc and Bcc
// recipient of the draft. Bcc recipients exist only here, never in the message bytes.
#include <expected>
#include <string>
#include <vector>

#include "formats/draft.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::smtp {

struct SmtpEnvelope {
  std::string from;
  std::vector<std::string> recipients;  // to, then cc, then bcc, in the order typed

  bool operator==(const SmtpEnvelope&) const = default;
};

// Refuses the whole send when any recipient is not a valid address ("invalid recipient
// address: {}", the first one), so nobody is silently left out; "no valid recipients" when
// the draft names nobody.
std::expected<SmtpEnvelope, std::string> smtp_deliver(const StoredConfig& account,
                                                      const DraftData& draft);

}  // namespace mail::smtp
