#pragma once
// White-space trimming: Unicode White_Space at one or both ends. Text may come straight from a
// peer or a file and hold bytes that are not UTF-8; every caller names what becomes of them.
//
//   base::trim<base::InvalidBytes::kept>(subject)                  -> std::string_view
//   base::trim<base::InvalidBytes::repaired>(account.email)        -> std::string
#include <string>
#include <string_view>
#include <type_traits>

namespace base {

enum class InvalidBytes {
  // Left as they are: each invalid sequence reads as U+FFFD, which is not white space, so
  // trimming stops at the first one from either end. The result is a view of the text.
  kept,
  // Each invalid sequence becomes U+FFFD before trimming: the result is valid UTF-8 of its own.
  repaired,
};

enum class TrimEnds { both, start, end };

template <InvalidBytes policy>
using Trimmed = std::conditional_t<policy == InvalidBytes::kept, std::string_view, std::string>;

template <InvalidBytes policy>
Trimmed<policy> trim(std::string_view text, TrimEnds ends = TrimEnds::both);

template <>
std::string_view trim<InvalidBytes::kept>(std::string_view text, TrimEnds ends);
template <>
std::string trim<InvalidBytes::repaired>(std::string_view text, TrimEnds ends);

}  // namespace base
