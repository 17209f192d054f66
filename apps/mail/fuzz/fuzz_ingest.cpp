// Arbitrary bytes into ingestion: every input gives no message or a sound one, quickly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "ingest/date_header.hpp"
#include "ingest/parse_message.hpp"

namespace {

// Accepts a parsed message only if its texts are valid UTF-8, any name present is non-empty, and
// the fields that the bytes must not set keep what the caller gave. The date must equal the 7
// passed to parse_message below, whatever Date header the input holds, and the message must be
// unread, unstarred and unlabelled.
bool sound(const mail::MailMessage& message) {
  const auto valid = [](std::string_view text) { return base::utf8::is_valid(text); };
  if (!valid(message.subject) || message.subject.empty() || !valid(message.text_body)) return false;
  if (!valid(message.from.address) ||
      (message.from.name && (message.from.name->empty() || !valid(*message.from.name)))) {
    return false;
  }
  // A sender needs an address or a name: a present name with an empty address passes, but neither
  // fails.
  if (message.from.address.empty() && !message.from.name) return false;
  if (message.html_body && !valid(*message.html_body)) return false;
  if (message.message_id && !valid(*message.message_id)) return false;
  if (message.in_reply_to && !valid(*message.in_reply_to)) return false;
  // To and cc contacts need a valid address, and a name, when present, must not be empty.
  for (const auto& list : {&message.to, &message.cc}) {
    for (const auto& contact : *list) {
      if (!valid(contact.address) || (contact.name && contact.name->empty())) return false;
    }
  }
  // Downloaded must match having bytes. A 3-byte attachment must have 3 content bytes and be
  // downloaded, and an empty one must not be downloaded.
  for (const auto& attachment : message.attachments) {
    if (attachment.size != attachment.content.size() ||
        attachment.downloaded != (attachment.size > 0) || attachment.filename.empty() ||
        !valid(attachment.filename)) {
      return false;
    }
  }
  return message.date == 7 && !message.read && !message.starred && message.labels.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto message = mail::ingest::parse_message(raw, 7, mail::FolderRole::Inbox);
  if (message && !sound(*message)) std::abort();
  // The Date header reader on its own, fed the same bytes as a header value.
  const auto seconds = mail::ingest::parse_date_header(raw);
  // Any parsed value outside the fixed range, widened by 400000 seconds on each side, aborts.
  if (seconds && (*seconds < -62167219200LL - 400000 || *seconds > 253402300800LL + 400000))
    std::abort();
  return 0;
}
