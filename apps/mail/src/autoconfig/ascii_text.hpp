#pragma once
// ASCII helpers for protocol names (domains, socket types): nothing here touches non-ASCII bytes.
#include <optional>
#include <string>
#include <string_view>

namespace mail::autoconfig {

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
// Trims ASCII white space (space, tab, CR, LF, FF, VT) at both ends.
std::string_view ascii_trim(std::string_view text);

// The part of an address after its first "@"; nothing when there is no "@".
std::optional<std::string_view> domain_of(std::string_view email);

}  // namespace mail::autoconfig
