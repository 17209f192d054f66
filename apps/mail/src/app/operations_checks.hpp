#pragma once
// The checks of the operations that need no window: the draft an invitation operation prepares
// and whether a draft holds something the user would lose. Pure.
#include <expected>
#include <string>
#include <string_view>

#include "formats/draft.hpp"
#include "formats/mail_operation.hpp"

namespace mail::app {

inline constexpr std::string_view kRefreshNotQueued = "mail refresh could not be queued";
inline constexpr std::string_view kInvitationWouldReplaceDraft =
    "invitation not prepared: an unsent draft is open; send or discard it first";

inline constexpr std::size_t kMaxInvitationRecipientBytes = 8'192;
inline constexpr std::size_t kMaxInvitationSubjectBytes = 998;
inline constexpr std::size_t kMaxInvitationBodyBytes = 262'144;

// The draft for an invitation: the trimmed recipients and subject, the body as given and the
// calendar payload; or the first check's failure text.
std::expected<DraftData, std::string> invitation_draft(
    const operation::PrepareCalendarInvitation& invitation);

// A draft the user wrote something into: a To, a Subject or a Body.
bool draft_has_content(const DraftData& draft);

}  // namespace mail::app
