/*
 * Builds a MailMessage record from raw message bytes. parse_message and parse_fetched_message
 * parse with gmime_parse and hand the result to build. build reads undecoded headers through
 * raw_header, turns them into contacts, subject and threading identifiers, and picks the bodies
 * and attachments from body_structure. parse_fetched_message also picks the date: internal_date
 * first, then the Date header, then fallback_date. unreadable_message makes a placeholder record
 * for a message whose bytes cannot be used.
 */
#include "ingest/parse_message.hpp"

#include <gmime/gmime.h>

#include "base/unicode.hpp"
#include "ingest/address_list.hpp"
#include "ingest/attachment_from_part.hpp"
#include "ingest/body_structure.hpp"
#include "ingest/date_header.hpp"
#include "ingest/encoded_words.hpp"
#include "ingest/gmime_handle.hpp"
#include "ingest/html_to_text.hpp"
#include "ingest/identifiers.hpp"
#include "records/message_id.hpp"
#include "records/text_trim.hpp"

namespace mail::ingest {
namespace {

constexpr std::string_view kNoSubject = "(no subject)";

// The first header of that name, as GMime read it (still folded, not decoded).
const char* raw_header(GMimeMessage* message, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
  if (headers == nullptr) return nullptr;
  GMimeHeader* header = g_mime_header_list_get_header(headers, name);
  // The value is GMime's text, still folded. Callers unfold it and use it while the parsed message
  // is still held.
  return header == nullptr ? nullptr : g_mime_header_get_raw_value(header);
}

std::vector<Contact> contacts(GMimeMessage* message, const char* header) {
  std::vector<Contact> out;
  const char* raw = raw_header(message, header);
  if (raw == nullptr) return out;
  // The value is unfolded first so the address parser sees one line. A missing header gives no
  // contacts.
  for (ParsedAddress& parsed : parse_address_list(unfold(raw))) {
    out.push_back(contact_from_addr(std::move(parsed)));
  }
  return out;
}

std::string subject(GMimeMessage* message) {
  const char* raw = raw_header(message, "Subject");
  if (raw == nullptr) return std::string(kNoSubject);
  const std::string decoded = decode_header_text(unfold(raw));
  const std::string_view trimmed = trim_text(decoded);
  // A Subject that is blank after decoding and trimming also falls back to the placeholder.
  return trimmed.empty() ? std::string(kNoSubject) : std::string(trimmed);
}

// In-Reply-To's first identifier, else References' last (the direct parent in both).
std::optional<std::string> parent_id(GMimeMessage* message) {
  if (const char* raw = raw_header(message, "In-Reply-To")) {
    auto ids = identifier_list(raw);
    if (!ids.empty()) return std::move(ids.front());
  }
  if (const char* raw = raw_header(message, "References")) {
    auto ids = identifier_list(raw);
    // References lists ancestors oldest first (RFC 5322 3.6.4), so its last entry is the parent.
    if (!ids.empty()) return std::move(ids.back());
  }
  return std::nullopt;
}

// The first HTML part of the HTML list with its text; the text is absent when it is blank.
struct HtmlChoice {
  GMimeObject* part = nullptr;
  std::optional<std::string> text;
};

HtmlChoice html_body(const BodyStructure& structure) {
  for (GMimeObject* part : structure.html) {
    if (!is_html_part(part)) continue;
    std::string html = part_text(part);
    // The first HTML part wins even when it is blank, and later HTML parts are then not tried.
    if (base::unicode::trim_start(html).empty()) return {part, std::nullopt};
    return {part, std::move(html)};
  }
  return {};
}

// An HTML-only message has its HTML part first in the text list too; its text is read once.
std::string text_body(const BodyStructure& structure, const HtmlChoice& html) {
  if (structure.text.empty()) return {};
  GMimeObject* first = structure.text.front();
  if (!is_html_part(first)) return part_text(first);
  // Reuses the text html_body already read, so that part is not read twice. A blank HTML part
  // gives an empty text body.
  if (first == html.part) return html.text ? html_to_text(*html.text) : std::string();
  return html_to_text(part_text(first));
}

MailMessage build(std::string_view raw, GMimeMessage* parsed, std::int64_t date,
                  FolderRole folder) {
  MailMessage message;
  std::vector<Contact> from = contacts(parsed, "From");
  // With no parsable From address, the placeholder sender is used.
  message.from = from.empty() ? Contact::from_address(kPlaceholderSender) : std::move(from.front());
  message.to = contacts(parsed, "To");
  message.cc = contacts(parsed, "Cc");
  message.subject = subject(parsed);

  const BodyStructure structure = body_structure(parsed);
  HtmlChoice html = html_body(structure);
  message.text_body = text_body(structure, html);
  message.html_body = std::move(html.text);

  if (const char* raw_id = raw_header(parsed, "Message-ID"))
    message.message_id = message_id_text(raw_id);
  message.in_reply_to = parent_id(parsed);
  if (const char* raw_references = raw_header(parsed, "References"))
    message.references = identifier_list(raw_references);

  for (GMimeObject* part : structure.attachments)
    message.attachments.push_back(attachment_from_part(part));
  // The too_deep flag from body_structure marks the message incomplete.
  message.incomplete = structure.too_deep;

  // Without a usable Message-ID the id still has to be the same at every refresh of the same
  // message, or each refresh would add another copy of it.
  const bool usable_id = message.message_id && !trim_text(*message.message_id).empty();
  message.id = usable_id ? message_uuid(*message.message_id) : raw_message_uuid(raw);
  message.date = date;
  message.folder = folder;
  return message;
}

}  // namespace

std::optional<MailMessage> parse_message(std::string_view raw, std::int64_t date,
                                         FolderRole folder) {
  const base::GObjectPtr<GMimeMessage> parsed = gmime_parse(raw.data(), raw.size());
  if (!parsed) return std::nullopt;
  return build(raw, parsed.get(), date, folder);
}

std::optional<MailMessage> parse_fetched_message(std::string_view raw, FolderRole folder, bool read,
                                                 bool starred,
                                                 std::optional<std::int64_t> internal_date,
                                                 std::int64_t fallback_date) {
  const base::GObjectPtr<GMimeMessage> parsed = gmime_parse(raw.data(), raw.size());
  if (!parsed) return std::nullopt;
  std::int64_t date = fallback_date;
  // internal_date, when given, wins over the Date header.
  if (internal_date) {
    date = *internal_date;
  } else if (const char* raw_date = raw_header(parsed.get(), "Date")) {
    // The header's seconds are divided by 60 before becoming date; for example, 1057049557 becomes
    // 17617492. An unparsable header keeps fallback_date.
    if (const auto seconds = parse_date_header(unfold(raw_date))) date = *seconds / 60;
  }
  MailMessage message = build(raw, parsed.get(), date, folder);
  // build does not set these flags, so they are set here.
  message.read = read;
  message.starred = starred;
  return message;
}

MailMessage unreadable_message(std::string_view key, FolderRole folder, bool read, bool starred,
                               std::int64_t date) {
  MailMessage message;
  // Bytes GMime rejects still get a record. Its id comes from key, so the same key gives the same
  // id at each refresh, and incomplete marks it.
  message.id = raw_message_uuid(key);
  message.from = Contact::from_address(kPlaceholderSender);
  message.subject = std::string(kNoSubject);
  message.date = date;
  message.folder = folder;
  message.read = read;
  message.starred = starred;
  message.incomplete = true;
  return message;
}

}  // namespace mail::ingest
