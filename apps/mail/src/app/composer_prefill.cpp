/*
 * Builds the composer's starting texts from a MailMessage: reply and forward subjects, the quote
 * and forward bodies, the reply-all Cc list, the threading ids and a draft copy of a stored
 * message.
 */
#include "app/composer_prefill.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "compose/recipient_text.hpp"
#include "draw/dates.hpp"
#include "draw/text_helpers.hpp"
#include "records/message_id.hpp"
#include "records/subject.hpp"

namespace mail::app {

namespace {
constexpr std::string_view kNoSubject = "(no subject)";
}  // namespace

std::string reply_subject(const MailMessage& message) {
  if (base::ascii::to_lower(message.subject).starts_with("re:")) return message.subject;
  return fmt::format("Re: {}", message.subject);
}

std::string reply_quote(const MailMessage& message) {
  return fmt::format("\n\nOn {}, {} wrote:\n> {}", draw::format_full_date(message.date),
                     message.from.label(), one_line_preview(message));
}

std::string contact_list_text(const std::vector<Contact>& contacts) {
  return compose::recipient_list_text(contacts);
}

std::string reply_all_cc(const MailMessage& message, std::string_view own_address) {
  // Addresses are compared lowercased, so the user's own address and the sender are dropped
  // whatever their case.
  const std::string own = base::ascii::to_lower(own_address);
  const std::string sender = base::ascii::to_lower(message.from.address);
  std::vector<std::string> seen;
  std::string cc;
  const auto consider = [&](const Contact& contact) {
    const std::string address = base::ascii::to_lower(contact.address);
    if (address.empty() || address == own || address == sender) return;
    std::string text = compose::recipient_text(contact);
    // Repeats are judged on the formatted recipient text, ignoring case, by a linear scan of those
    // already taken, so a later duplicate in Cc loses to its first appearance in To.
    for (const std::string& earlier : seen) {
      if (base::ascii::equal_ignoring_case(earlier, text)) return;
    }
    if (!cc.empty()) cc += ", ";
    cc += text;
    seen.push_back(std::move(text));
  };
  for (const Contact& c : message.to) consider(c);
  for (const Contact& c : message.cc) consider(c);
  return cc;
}

ReplyThread reply_thread(const MailMessage& message) {
  ReplyThread thread;
  const auto own = strip_angle_brackets(message.message_id);
  // A missing or unwritable own Message-ID returns an empty thread: no In-Reply-To and no
  // References, even when the message carries References of its own.
  if (!own || !is_writable_message_id(*own)) return thread;
  thread.in_reply_to = *own;
  if (!message.references.empty()) {
    thread.references = message.references;
  } else if (const auto parent = strip_angle_brackets(message.in_reply_to)) {
    thread.references.push_back(*parent);
  }
  // The filter runs after the copy and before the own id is appended, so only inherited ids are
  // dropped. For example, References [a, bad] with own id c gives [a, c].
  std::erase_if(thread.references,
                [](const std::string& id) { return !is_writable_message_id(id); });
  thread.references.push_back(*own);
  return thread;
}

std::string forward_subject(const MailMessage& message) {
  // The forward subject is built from thread_subject, while reply_subject works on the raw
  // subject.
  return fmt::format("Fwd: {}", thread_subject(message));
}

std::string forward_body(const MailMessage& message) {
  return fmt::format("\n\n---------- Forwarded message ----------\nFrom: {}\nSubject: {}\n\n{}",
                     message.from.display(), message.subject, message.text_body);
}

DraftData draft_from_message(const MailMessage& message) {
  DraftData draft;
  draft.to = contact_list_text(message.to);
  draft.cc = contact_list_text(message.cc);
  // Only an exact match of the placeholder is cleared; any other subject is kept as it is.
  draft.subject = message.subject == kNoSubject ? std::string() : message.subject;
  draft.body = message.text_body;
  // Kept as it was until the body is edited, so a save does not flatten it to plain text.
  draft.html_body = message.html_body;
  draft.in_reply_to = message.in_reply_to;
  draft.references = message.references;
  return draft;
}

}  // namespace mail::app
