#include "records/text_trim.hpp"

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail {
namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string_view trim_text_start(std::string_view text) {
  if (text.empty() ||
      (static_cast<unsigned char>(text.front()) < 0x80 && !is_ascii_space(text.front()))) {
    return text;
  }
  if (base::utf8::is_valid(text)) return base::unicode::trim_start(text);
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trim_text(std::string_view text) {
  // An ASCII non-space byte at both ends leaves nothing to trim, whatever lies between.
  if (text.empty() ||
      (static_cast<unsigned char>(text.front()) < 0x80 && !is_ascii_space(text.front()) &&
       static_cast<unsigned char>(text.back()) < 0x80 && !is_ascii_space(text.back()))) {
    return text;
  }
  if (base::utf8::is_valid(text)) return base::unicode::trim(text);
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace mail
