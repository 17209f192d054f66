/*
 * Character tests for text that goes into header fields, and an escaper that makes rejected text
 * printable in an error message.
 */
#include "outgoing/header_safety.hpp"

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail::outgoing {

namespace {

// Covers C0, DEL and the C1 range. The test runs on decoded code points, so a C1 character is
// caught even though UTF-8 spreads it over two bytes.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

bool is_header_safe_address(std::string_view address) {
  // Invalid UTF-8 is rejected outright, before any decoding.
  if (!base::utf8::is_valid(address)) return false;
  for (const char32_t c : base::utf8::decode(address)) {
    if (is_control(c) || base::unicode::is_white_space(c)) return false;
  }
  return true;
}

bool is_header_safe_name(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end at it.
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace mail::outgoing
