#pragma once
// White-space trimming for texts that may not be valid UTF-8 (drafts restored from elsewhere,
// account fields): invalid sequences become U+FFFD first, so trimming never fails.
#include <string>
#include <string_view>

namespace mail::outgoing {

std::string trimmed(std::string_view text);

}  // namespace mail::outgoing
