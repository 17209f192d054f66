#pragma once
// Unicode properties the program relies on (ICU): White_Space trimming and full lower-casing.
#include <string>
#include <string_view>

namespace base::unicode {

bool is_white_space(char32_t c);

// Trims Unicode White_Space at both ends (or one end). Any bytes may be given: an invalid
// sequence reads as U+FFFD, which is not white space, so trimming stops there.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full (context-free) Unicode lower-casing of valid UTF-8, as used by case-insensitive search.
std::string to_lower(std::string_view text);

}  // namespace base::unicode
