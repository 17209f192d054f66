/*
 * Turns a block's styled characters into UTF-8 text and inline HTML. It also converts between
 * character counts and UTF-8 byte offsets: positions count characters, but the caret, hit test and
 * selection code in the other files pass bytes.
 */
#include "wysiwyg/editor_document.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "doc/escape.hpp"

namespace mail::wysiwyg {
namespace {

// Gives the number of bytes the UTF-8 encoding of one scalar value takes. For example, U+00E9 is
// below 0x800 and takes 2 bytes.
std::size_t utf8_length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

}  // namespace

std::string EditorBlock::text() const {
  std::string out;
  out.reserve(chars.size());
  for (const auto& c : chars) base::utf8::append(out, c.ch);
  return out;
}

std::string EditorBlock::inline_html() const {
  std::string out;
  std::size_t i = 0;
  while (i < chars.size()) {
    std::size_t j = i + 1;
    while (j < chars.size() && chars[j].same_format(chars[i])) ++j;
    std::string text;
    for (std::size_t k = i; k < j; ++k) base::utf8::append(text, chars[k].ch);
    std::string run = zelk_doc::escape_text(text);
    const StyledChar& f = chars[i];
    if (f.bold) run = "<b>" + run + "</b>";
    if (f.italic) run = "<i>" + run + "</i>";
    if (f.underline) run = "<u>" + run + "</u>";
    // A link index past the block's table leaves the run unlinked instead of reading out of range.
    if (f.link && *f.link < links.size())
      run = "<a href=\"" + zelk_doc::escape_attr(links[*f.link]) + "\">" + run + "</a>";
    out += run;
    i = j;
  }
  return out;
}

std::size_t byte_offset_of_char(const std::vector<StyledChar>& chars, std::size_t n) {
  std::size_t bytes = 0;
  const std::size_t end = std::min(n, chars.size());
  for (std::size_t i = 0; i < end; ++i) bytes += utf8_length(chars[i].ch);
  return bytes;
}

std::size_t char_index_of_byte(const std::vector<StyledChar>& chars, std::size_t byte_offset) {
  std::size_t bytes = 0;
  std::size_t index = 0;
  for (const auto& c : chars) {
    bytes += utf8_length(c.ch);
    // Stops at the first character whose encoding ends past the offset, so an offset inside a
    // character rounds down. With "aé" (1 + 2 bytes), byte 2 gives index 1.
    if (bytes > byte_offset) break;
    ++index;
  }
  return index;
}

}  // namespace mail::wysiwyg
