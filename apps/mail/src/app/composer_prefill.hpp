#pragma once
// The texts a reply, a reply to all, a forward and a reopened Drafts message start the composer
// with. Pure functions of the message, so they are tested without a window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/draft.hpp"
#include "records/message.hpp"

namespace mail::app {

// The subject unchanged when it already starts with "re:" (any case, untrimmed), else "Re: " and
// the subject.
std::string reply_subject(const MailMessage& message);

// "\n\nOn {date}, {sender} wrote:\n> {first line of the body}".
std::string reply_quote(const MailMessage& message);

// The contacts as recipients the outgoing parser reads back to the same addresses.
std::string contact_list_text(const std::vector<Contact>& contacts);

// The Cc field of a reply to all: the message's To then Cc recipients, without the user's own
// address, the sender, blank addresses and repeats.
std::string reply_all_cc(const MailMessage& message, std::string_view own_address);

// Where a reply to `message` sits in its conversation: In-Reply-To is the message's own
// Message-ID, References its References (or else its In-Reply-To) followed by that id. A message
// without a Message-ID that could be written back gives neither.
struct ReplyThread {
  std::optional<std::string> in_reply_to;
  std::vector<std::string> references;
};
ReplyThread reply_thread(const MailMessage& message);

std::string forward_subject(const MailMessage& message);
std::string forward_body(const MailMessage& message);

// A loaded Drafts message as a draft: its recipients, subject ("(no subject)" gives an empty
// one), plain and HTML bodies; attachments are the caller's, since only their content can be
// kept.
DraftData draft_from_message(const MailMessage& message);

}  // namespace mail::app
