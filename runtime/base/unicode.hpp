#pragma once
// Unicode properties the program relies on (ICU): White_Space trimming and full lower-casing.
#include <string>
#include <string_view>

namespace base::unicode {

bool is_white_space(char32_t c);

// base::trim keeping invalid bytes (see base/trim.hpp, where new code names its policy): any
// bytes may be given, and an invalid sequence stops the trimming.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full (context-free) Unicode lower-casing of valid UTF-8, as used by case-insensitive search.
std::string to_lower(std::string_view text);

}  // namespace base::unicode
