#pragma once
// Unicode whitespace trimming that also accepts bytes that are not valid UTF-8, for helpers
// that may be handed text straight from a peer.
#include <string_view>

namespace mail {

// Both ends; text that is not valid UTF-8 loses only its ASCII whitespace.
std::string_view trim_text(std::string_view text);
// Reads only as far as the whitespace goes; an invalid byte counts as text, not whitespace.
std::string_view trim_text_start(std::string_view text);

}  // namespace mail
