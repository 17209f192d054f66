/*
 * Builds the draft a calendar invitation operation prepares and tells whether a draft holds typed
 * content. invitation_draft runs its checks in order: recipient, subject, body, then calendar
 * payload. It returns the first failing check's text, and only trimmed recipient and subject text
 * reach the draft.
 */
#include "app/operations_checks.hpp"

#include "base/trim.hpp"
#include "base/utf8.hpp"
#include "calendar/invitation.hpp"

namespace mail::app {

namespace {

// Invalid UTF-8 counts as control: nothing ill-formed reaches the draft.
bool has_control(std::string_view text) {
  if (!base::utf8::is_valid(text)) return true;
  for (char32_t c : base::utf8::decode(text)) {
    // Matches C0 controls, DEL and C1 controls. Tab and line breaks count too, so the recipient
    // and subject stay single-line.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

}  // namespace

std::expected<DraftData, std::string> invitation_draft(
    const operation::PrepareCalendarInvitation& invitation) {
  const std::string_view to = base::trim<base::InvalidBytes::kept>(invitation.to);
  // The recipient check asks only for an '@' somewhere, within the byte bound and with no
  // controls.
  if (to.size() > kMaxInvitationRecipientBytes || to.find('@') == std::string_view::npos ||
      has_control(to)) {
    return std::unexpected("invitation recipient is invalid");
  }
  const std::string_view subject = base::trim<base::InvalidBytes::kept>(invitation.subject);
  if (subject.empty() || subject.size() > kMaxInvitationSubjectBytes || has_control(subject)) {
    return std::unexpected("invitation subject is invalid");
  }
  // The body is neither trimmed nor control-checked; only its size and embedded NUL bytes are
  // rejected.
  if (invitation.body.size() > kMaxInvitationBodyBytes ||
      invitation.body.find('\0') != std::string::npos) {
    return std::unexpected("invitation message is too large or invalid");
  }
  if (!calendar::is_bounded_invitation(invitation.calendar_ics)) {
    return std::unexpected("calendar invitation is not a bounded METHOD:REQUEST VCALENDAR");
  }
  DraftData draft;
  draft.to = std::string(to);
  draft.subject = std::string(subject);
  draft.body = invitation.body;
  draft.calendar_ics = invitation.calendar_ics;
  return draft;
}

bool draft_has_content(const DraftData& draft) {
  return !draft.to.empty() || !draft.subject.empty() || !draft.body.empty();
}

}  // namespace mail::app
