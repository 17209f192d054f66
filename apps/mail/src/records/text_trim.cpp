#include "records/text_trim.hpp"

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail {
namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

}  // namespace

// ASCII whitespace goes first, cheaply; only a non-ASCII end needs the Unicode tables. The start
// is trimmed without validating the whole text first: callers trim again after each cut (subject
// prefixes), and a check of the rest each time would be quadratic. An invalid sequence reads as
// U+FFFD there, which is not whitespace, so trimming stops at it.
std::string_view trim_text_start(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  if (text.empty() || is_ascii(text.front())) return text;
  return base::unicode::trim_start(text);
}

std::string_view trim_text(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  if (text.empty() || (is_ascii(text.front()) && is_ascii(text.back())) ||
      !base::utf8::is_valid(text)) {
    return text;
  }
  return base::unicode::trim(text);
}

}  // namespace mail
