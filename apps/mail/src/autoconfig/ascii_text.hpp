#pragma once
// The domain of an address, as discovery reads it; ASCII case and trimming are base::ascii's.
#include <optional>
#include <string_view>

namespace mail::autoconfig {

// The part of an address after its first "@"; nothing when there is no "@".
std::optional<std::string_view> domain_of(std::string_view email);

}  // namespace mail::autoconfig
