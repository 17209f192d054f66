#include "base/trim.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

std::string_view unicode_trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [c, n] = utf8::decode_at(text, i);
    if (!unicode::is_white_space(c)) break;
    i += n;
  }
  return text.substr(i);
}

std::string_view unicode_trim_end(std::string_view text) {
  // Walks forward so that invalid bytes are read exactly as decode_at reads them.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, n] = utf8::decode_at(text, i);
    i += n;
    if (!unicode::is_white_space(c)) end = i;
  }
  return text.substr(0, end);
}

}  // namespace

// An ASCII byte always reads as itself, even next to invalid bytes, so ASCII white space goes
// first without decoding; only an end that is not ASCII needs the Unicode tables.
template <>
std::string_view trim<InvalidBytes::kept>(std::string_view text, TrimEnds ends) {
  if (ends != TrimEnds::end) {
    while (!text.empty() && ascii::is_space(text.front())) text.remove_prefix(1);
    if (!text.empty() && !is_ascii(text.front())) text = unicode_trim_start(text);
  }
  if (ends != TrimEnds::start) {
    while (!text.empty() && ascii::is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && !is_ascii(text.back())) text = unicode_trim_end(text);
  }
  return text;
}

template <>
std::string trim<InvalidBytes::repaired>(std::string_view text, TrimEnds ends) {
  if (utf8::is_valid(text)) return std::string(trim<InvalidBytes::kept>(text, ends));
  const std::string repaired = utf8::repair(text);
  return std::string(trim<InvalidBytes::kept>(repaired, ends));
}

}  // namespace base
