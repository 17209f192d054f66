/*
 * Answers Unicode White_Space and lower-cases text through ICU, with ASCII fast paths in front;
 * the trim functions forward to base::trim with invalid bytes kept. to_lower goes from UTF-8 to
 * UTF-16, lower-cases in UTF-16, then converts back, and each step first asks ICU for the length
 * it needs.
 */
#include "base/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "base/ascii.hpp"
#include "base/trim.hpp"
#include "base/utf8.hpp"

namespace base::unicode {

bool is_white_space(char32_t c) {
  // Most text is ASCII, and asking the property table costs more than the rest of a preview.
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view trim_start(std::string_view text) {
  return base::trim<InvalidBytes::kept>(text, TrimEnds::start);
}

std::string_view trim_end(std::string_view text) {
  return base::trim<InvalidBytes::kept>(text, TrimEnds::end);
}

std::string_view trim(std::string_view text) {
  return base::trim<InvalidBytes::kept>(text);
}

std::string to_lower(std::string_view text) {
  bool all_ascii = true;
  for (char c : text) all_ascii &= static_cast<unsigned char>(c) < 0x80;
  // All-ASCII text skips ICU entirely.
  if (all_ascii) return base::ascii::to_lower(text);
  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16_len = 0;
  u_strFromUTF8(nullptr, 0, &utf16_len, text.data(), static_cast<int32_t>(text.size()), &status);
  // A size-only call reports a buffer overflow in status, which must be cleared before the real
  // call.
  status = U_ZERO_ERROR;
  std::vector<UChar> source(static_cast<std::size_t>(utf16_len) + 1);
  u_strFromUTF8(source.data(), utf16_len + 1, nullptr, text.data(),
                static_cast<int32_t>(text.size()), &status);
  // Invalid UTF-8 makes the conversion fail, and the input then comes back unchanged rather than
  // lower-cased.
  if (U_FAILURE(status)) return std::string(text);
  status = U_ZERO_ERROR;
  // The root locale ("") gives full mappings that can change the length, so the lower-cased length
  // is asked for separately.
  const int32_t lower_len = u_strToLower(nullptr, 0, source.data(), utf16_len, "", &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> lower(static_cast<std::size_t>(lower_len) + 1);
  u_strToLower(lower.data(), lower_len + 1, source.data(), utf16_len, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  status = U_ZERO_ERROR;
  int32_t out_len = 0;
  u_strToUTF8(nullptr, 0, &out_len, lower.data(), lower_len, &status);
  status = U_ZERO_ERROR;
  std::string out(static_cast<std::size_t>(out_len), '\0');
  u_strToUTF8(out.data(), out_len + 1, nullptr, lower.data(), lower_len, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace base::unicode
