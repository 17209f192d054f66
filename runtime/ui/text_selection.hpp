#pragma once
// Moving a caret through UTF-8 text by whole characters as a reader sees them: grapheme clusters,
// so that a letter and its combining marks, or an emoji and its modifiers, move and delete as one.
// Offsets are byte offsets into valid UTF-8.
#include <cstddef>
#include <string_view>

#include "base/graphemes.hpp"

namespace zelk_ui::text_selection {

// The byte offset of the next character boundary after `offset` (the text's end at most).
inline std::size_t next_char_boundary(std::string_view text, std::size_t offset) {
  return base::unicode::next_grapheme_boundary(text, offset);
}

// The byte offset of the character boundary before `offset` (0 at least).
inline std::size_t prev_char_boundary(std::string_view text, std::size_t offset) {
  return base::unicode::previous_grapheme_boundary(text, offset);
}

}  // namespace zelk_ui::text_selection
