#pragma once
// Whether an iCalendar payload is a bounded, well-formed single-event request: one VCALENDAR
// with METHOD:REQUEST and at least one VEVENT directly inside it, all such VEVENTs sharing one
// non-empty UID. Only a yes or no; nothing is extracted. Pure, runs on the interface thread.
#include <cstddef>
#include <string_view>

namespace mail::calendar {

inline constexpr std::size_t kMaxInvitationBytes = 262'144;  // 256 KiB

bool is_bounded_invitation(std::string_view text);

}  // namespace mail::calendar
