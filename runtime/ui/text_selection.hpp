#pragma once
// Moving through UTF-8 text by whole characters. Offsets are byte offsets into valid UTF-8.
#include <cstddef>
#include <string_view>

namespace zelk_ui::text_selection {

// The byte offset of the next character boundary after `offset` (the text's end at most).
constexpr std::size_t next_char_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  ++offset;
  while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
    ++offset;
  return offset;
}

// The byte offset of the character boundary before `offset` (0 at least).
constexpr std::size_t prev_char_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0) return 0;
  offset = offset > text.size() ? text.size() : offset;
  --offset;
  while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

}  // namespace zelk_ui::text_selection
