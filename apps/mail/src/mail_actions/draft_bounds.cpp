#include "mail_actions/draft_bounds.hpp"

#include "calendar/invitation.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "mail_actions/bounds.hpp"

namespace mail::actions {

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
  return out;
}

}  // namespace mail::actions
