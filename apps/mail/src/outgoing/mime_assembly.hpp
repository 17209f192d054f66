#pragma once
// The MIME side of the outgoing message: the checked parts of a draft in, RFC 5322 bytes with
// CRLF line ends out. Text only is one text/plain part; an HTML body makes it
// multipart/alternative; attachments wrap the body in multipart/mixed, in list order. Date,
// Message-ID and MIME-Version are set here, and no Bcc field is ever written.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "records/message.hpp"

namespace mail::outgoing {

struct AttachmentPayload {
  std::string mime;      // a normalized type, parameters allowed ("text/calendar;method=REQUEST")
  std::string filename;  // already sanitized
  std::string bytes;
};

struct OutgoingParts {
  Contact sender;
  std::vector<Contact> to;
  std::vector<Contact> cc;
  std::string subject;
  std::string body;
  std::optional<std::string> html_body;
  std::vector<AttachmentPayload> attachments;
  // Identifiers without angle brackets, each checked with is_writable_message_id.
  std::optional<std::string> in_reply_to;
  std::vector<std::string> references;
};

// The bytes and the Message-ID written into them (without angle brackets).
struct BuiltMessage {
  std::string bytes;
  std::string message_id;
};

// The caller has checked every address and name (header_safety.hpp).
std::expected<BuiltMessage, std::string> assemble_message(const OutgoingParts& parts);

}  // namespace mail::outgoing
