/*
 * Copies a draft field by field within the bounds helpers' limits. Addresses, subject and bodies
 * go through sanitize_text with per-field character caps, single-line or multi-line, and
 * attachments through normalize_draft_attachments. save_draft dispatches only this bounded copy as
 * a SaveDraft action.
 */
#include "state/draft_bounds.hpp"

#include "actions/bounds.hpp"
#include "calendar/invitation.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "state/mail_state.hpp"

namespace mail {

using actions::sanitize_text;
using actions::TextLines;

DraftData sanitize_draft(const DraftData& draft) {
  DraftData out;
  out.to = sanitize_text(draft.to, actions::kMaxAddressFieldChars, TextLines::Single);
  out.cc = sanitize_text(draft.cc, actions::kMaxAddressFieldChars, TextLines::Single);
  out.bcc = sanitize_text(draft.bcc, actions::kMaxAddressFieldChars, TextLines::Single);
  out.subject = sanitize_text(draft.subject, actions::kMaxSubjectChars, TextLines::Single);
  out.body = sanitize_text(draft.body, actions::kMaxBodyChars, TextLines::Multi);
  if (draft.html_body) {
    out.html_body = sanitize_text(*draft.html_body, actions::kMaxBodyChars, TextLines::Multi);
  }
  // An invitation failing is_bounded_invitation is dropped whole, so the saved draft carries no
  // calendar part rather than a cut one.
  if (draft.calendar_ics && calendar::is_bounded_invitation(*draft.calendar_ics)) {
    out.calendar_ics = draft.calendar_ics;
  }
  out.attachments = normalize_draft_attachments(draft.attachments);
  return out;
}

void MailState::save_draft(zelk_document::Document& document, const DraftData& draft) {
  dispatch_mail_action(document, action::SaveDraft{sanitize_draft(draft)});
}

}  // namespace mail
