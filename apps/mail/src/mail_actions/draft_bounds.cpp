#include "mail_actions/draft_bounds.hpp"

#include "calendar/invitation.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "mail_actions/bounds.hpp"
#include "records/message_id.hpp"

namespace mail::actions {
namespace {

// Enough for any real conversation, and a header GMime folds into short lines.
constexpr std::size_t kMaxReferences = 32;

}  // namespace

DraftData sanitize_draft(const DraftData& draft) {
  DraftData out;
  out.to = sanitize_text(draft.to, kMaxAddressFieldChars, TextLines::Single);
  out.cc = sanitize_text(draft.cc, kMaxAddressFieldChars, TextLines::Single);
  out.bcc = sanitize_text(draft.bcc, kMaxAddressFieldChars, TextLines::Single);
  out.subject = sanitize_text(draft.subject, kMaxSubjectChars, TextLines::Single);
  out.body = sanitize_text(draft.body, kMaxBodyChars, TextLines::Multi);
  if (draft.html_body) {
    out.html_body = sanitize_text(*draft.html_body, kMaxBodyChars, TextLines::Multi);
  }
  if (draft.calendar_ics && calendar::is_bounded_invitation(*draft.calendar_ics)) {
    out.calendar_ics = draft.calendar_ics;
  }
  out.attachments = normalize_draft_attachments(draft.attachments);
  // The thread headers are written back into a message: only identifiers that can be, and a
  // long chain cut to its root and its newest entries (the parent's own id is the last).
  if (draft.in_reply_to && is_writable_message_id(*draft.in_reply_to)) {
    out.in_reply_to = draft.in_reply_to;
  }
  for (const std::string& id : draft.references) {
    if (is_writable_message_id(id)) out.references.push_back(id);
  }
  if (out.references.size() > kMaxReferences) {
    out.references.erase(out.references.begin() + 1,
                         out.references.end() - static_cast<std::ptrdiff_t>(kMaxReferences - 1));
  }
  return out;
}

}  // namespace mail::actions
