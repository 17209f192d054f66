#pragma once
// Unicode whitespace trimming that also accepts bytes that are not valid UTF-8, for helpers
// that may be handed text straight from a peer: base::trim keeping invalid bytes.
#include <string_view>

namespace mail {

// Both ends, or the start only. Reads only as far as the whitespace goes (callers trim again
// after each cut); an invalid byte counts as text, not whitespace.
std::string_view trim_text(std::string_view text);
std::string_view trim_text_start(std::string_view text);

}  // namespace mail
