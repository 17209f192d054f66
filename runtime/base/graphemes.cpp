/*
 * Finds grapheme cluster boundaries in UTF-8 text by opening an ICU character break iterator over
 * the text on each call. Both public functions go through step, which clamps the offset and
 * returns at once at the ends. When the text is too long for ICU's 32-bit offsets, or ICU fails to
 * open or attach, step falls back to moving by one UTF-8 code point.
 */
#include "base/graphemes.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace base::unicode {

namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
struct TextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

enum class Direction : std::uint8_t { Forward, Backward };

// Steps one code point: what is left when ICU cannot segment the text.
std::size_t code_point_step(std::string_view text, std::size_t offset, Direction direction) {
  // A continuation byte has the bit pattern 10xxxxxx.
  const auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  if (direction == Direction::Forward) {
    if (offset >= text.size()) return text.size();
    ++offset;
    while (offset < text.size() && continuation(offset)) ++offset;
    return offset;
  }
  if (offset == 0) return 0;
  // For "é" stored as C3 A9 and offset 2, the step goes to 1, a continuation byte, and then back
  // to 0.
  offset = std::min(offset, text.size()) - 1;
  while (offset > 0 && continuation(offset)) --offset;
  return offset;
}

std::size_t step(std::string_view text, std::size_t offset, Direction direction) {
  // Offsets past the end count as the end.
  offset = std::min(offset, text.size());
  if (direction == Direction::Forward && offset == text.size()) return offset;
  if (direction == Direction::Backward && offset == 0) return 0;
  // ICU indexes with 32-bit offsets.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    return code_point_step(text, offset, direction);
  UErrorCode status = U_ZERO_ERROR;
  // A fresh UText and iterator are opened per call and closed by their deleters on every return;
  // the shared status lets one check below cover both opens.
  const std::unique_ptr<UText, TextCloser> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  const std::unique_ptr<UBreakIterator, BreakIteratorCloser> it(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  if (U_FAILURE(status) || !utext || !it) return code_point_step(text, offset, direction);
  ubrk_setUText(it.get(), utext.get(), &status);
  if (U_FAILURE(status)) return code_point_step(text, offset, direction);
  const int32_t at = static_cast<int32_t>(offset);
  const int32_t found =
      direction == Direction::Forward ? ubrk_following(it.get(), at) : ubrk_preceding(it.get(), at);
  // UBRK_DONE means no boundary lies that way, so the result is the text's end or start.
  if (found == UBRK_DONE) return direction == Direction::Forward ? text.size() : 0;
  return static_cast<std::size_t>(found);
}

}  // namespace

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
  return step(text, offset, Direction::Forward);
}

std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset) {
  return step(text, offset, Direction::Backward);
}

}  // namespace base::unicode
