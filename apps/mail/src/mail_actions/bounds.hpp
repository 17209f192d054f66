#pragma once
// The bounds every input that arrives through an action passes before it reaches the document.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mail::actions {

inline constexpr std::size_t kMaxActionIds = 256;
inline constexpr std::size_t kMaxIdChars = 128;
inline constexpr std::size_t kMaxLabelChars = 128;
inline constexpr std::size_t kMaxFolderNameChars = 96;
inline constexpr std::size_t kMaxFolderIdChars = 128;
inline constexpr std::size_t kMaxAddressFieldChars = 8'192;
inline constexpr std::size_t kMaxSubjectChars = 998;
inline constexpr std::size_t kMaxBodyChars = 262'144;

// At most 256 distinct ids in list order, each trimmed of white space, non-empty and at most
// 128 characters; the slices point into `ids`. Entries that are not valid UTF-8 are skipped.
std::vector<std::string_view> bounded_ids(std::span<const std::string> ids);

enum class TextLines { Single, Multi };

// Trimmed, without control characters (U+0000-U+001F, U+007F-U+009F), at most `limit`
// characters. Multi-line text keeps TAB, LF and CR; single-line text turns each into a space,
// so that two addresses on two lines stay two addresses.
std::string sanitize_text(std::string_view text, std::size_t limit, TextLines lines);

}  // namespace mail::actions
