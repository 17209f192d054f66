#pragma once
// Where a caret may stop in UTF-8 text: between grapheme clusters (UAX #29, through ICU), so that
// a letter and its combining marks, or an emoji and its modifiers, move and delete as one.
#include <cstddef>
#include <string_view>

namespace base::unicode {

// The byte offset of the next cluster boundary after `offset` (the text's end at most).
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);

// The byte offset of the cluster boundary before `offset` (0 at least).
std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset);

}  // namespace base::unicode
