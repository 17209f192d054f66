/*
 * Turns a draft into message bytes. It parses the To, Cc and Bcc fields and rejects the first
 * unsafe address or display name. It then keeps only the thread identifiers that can be written,
 * loads each attachment, adds a checked calendar invitation, and hands the parts to
 * assemble_message. build_outgoing_message is build_message with the Message-ID dropped. Failures
 * come back as text, with control characters made visible.
 */
#include "outgoing/outgoing_message.hpp"

#include <fmt/format.h>

#include "calendar/invitation.hpp"
#include "draft_attachments/attachment_content.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "outgoing/header_safety.hpp"
#include "outgoing/mime_assembly.hpp"
#include "outgoing/recipients.hpp"
#include "records/message_id.hpp"

namespace mail::outgoing {

namespace {

std::expected<void, std::string> check_name(const Contact& contact) {
  // A missing name passes; only a name that is present is checked for CR, LF and NUL.
  if (contact.name && !is_header_safe_name(*contact.name)) {
    return std::unexpected(fmt::format("invalid display name: {}", visible_text(*contact.name)));
  }
  return {};
}

std::expected<void, std::string> check_recipients(const std::vector<Contact>& contacts) {
  for (const Contact& contact : contacts) {
    // The address is checked before the name, so a contact that is bad in both reports its
    // address.
    if (!is_header_safe_address(contact.address)) {
      return std::unexpected(
          fmt::format("invalid recipient address: {}", visible_text(contact.address)));
    }
    // Stops at the first bad contact; later contacts in the list are not checked.
    if (auto ok = check_name(contact); !ok) return ok;
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> build_outgoing_message(const zelk_doc::BlobStore& store,
                                                               const Contact& sender,
                                                               const DraftData& draft) {
  auto built = build_message(store, sender, draft);
  if (!built) return std::unexpected(std::move(built.error()));
  return std::move(built->bytes);
}

std::expected<BuiltMessage, std::string> build_message(const zelk_doc::BlobStore& store,
                                                       const Contact& sender,
                                                       const DraftData& draft) {
  OutgoingParts parts;
  parts.to = parse_recipients(draft.to);
  parts.cc = parse_recipients(draft.cc);
  // Parsed only to be checked like the others: blind copies never reach the header.
  std::vector<Contact> bcc = parse_recipients(draft.bcc);

  // The sender is checked first, then To, Cc and Bcc in that order, so the first failure in that
  // order is the one reported.
  if (!is_header_safe_address(sender.address)) {
    return std::unexpected(fmt::format("invalid From address: {}", visible_text(sender.address)));
  }
  // The error is rewrapped because check_name returns expected<void> while this function returns
  // BuiltMessage.
  if (auto ok = check_name(sender); !ok) return std::unexpected(ok.error());
  for (const std::vector<Contact>* list : {&parts.to, &parts.cc, &bcc}) {
    if (auto ok = check_recipients(*list); !ok) return std::unexpected(ok.error());
  }

  parts.sender = sender;
  parts.subject = draft.subject;
  parts.body = draft.body;
  parts.html_body = draft.html_body;
  // A draft restored from elsewhere may hold identifiers that cannot be written back: such a
  // reply still goes out, only without the thread it cannot name.
  if (draft.in_reply_to && is_writable_message_id(*draft.in_reply_to)) {
    parts.in_reply_to = draft.in_reply_to;
  }
  for (const std::string& id : draft.references) {
    if (is_writable_message_id(id)) parts.references.push_back(id);
  }
  for (const DraftAttachment& attachment : draft.attachments) {
    // Each attachment's content is read back from the store; the first one that cannot be loaded
    // ends the build with its error.
    auto bytes = load_attachment_content(store, attachment);
    if (!bytes) return std::unexpected(bytes.error());
    // The type is normalized and the name sanitized here, and mime_assembly writes both as given.
    parts.attachments.push_back({normalize_mime(attachment.mime),
                                 sanitize_attachment_name(attachment.filename), std::move(*bytes)});
  }
  if (draft.calendar_ics) {
    // The payload was checked when it entered the draft; a draft restored from elsewhere may
    // not have been.
    if (!calendar::is_bounded_invitation(*draft.calendar_ics)) {
      return std::unexpected(
          std::string("calendar invitation is not a bounded METHOD:REQUEST VCALENDAR"));
    }
    // The invitation goes after the draft's own attachments, under a fixed file name, with a type
    // that carries method=REQUEST.
    parts.attachments.push_back(
        {"text/calendar; method=REQUEST", "invitation.ics", *draft.calendar_ics});
  }
  // Every contact in parts has passed the checks above, which assemble_message requires of its
  // caller.
  return assemble_message(parts);
}

}  // namespace mail::outgoing
