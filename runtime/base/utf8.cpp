/*
 * Decodes, checks and repairs UTF-8 byte by byte, with valid_sequence_length as the single judge
 * of validity for decode_at, is_valid and repair. count, byte_offset, take and decode rely on the
 * text already being valid and only tell lead bytes from continuation bytes. append and encode
 * turn scalar values back into bytes.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace base::utf8 {
namespace {

// Length of the valid sequence starting at `i`, or 0 when it is invalid (RFC 3629 table 3-7).
std::size_t valid_sequence_length(std::string_view s, std::size_t i) {
  // Callers pass i < s.size(). b(k) is read only after left shows that byte k exists.
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::size_t left = s.size() - i;
  const std::uint8_t c = b(0);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong encodings, so two-byte leads start at 0xC2.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && (b(1) & 0xC0) == 0x80 ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    // Bounding the second byte rejects overlong three-byte forms after 0xE0 and surrogates after
    // 0xED.
    const std::uint8_t lo = c == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t hi = c == 0xED ? 0x9F : 0xBF;
    return b(1) >= lo && b(1) <= hi && (b(2) & 0xC0) == 0x80 ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    // Likewise, after 0xF0 the second byte must be at least 0x90 to reject overlong forms, and
    // after 0xF4 at most 0x8F so that no value passes U+10FFFF.
    const std::uint8_t lo = c == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t hi = c == 0xF4 ? 0x8F : 0xBF;
    return b(1) >= lo && b(1) <= hi && (b(2) & 0xC0) == 0x80 && (b(3) & 0xC0) == 0x80 ? 4 : 0;
  }
  return 0;
}

bool is_continuation(char c) {
  return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

}  // namespace

Decoded decode_at(std::string_view bytes, std::size_t pos) {
  const std::size_t n = valid_sequence_length(bytes, pos);
  if (n == 0) return {U'\uFFFD', 1};
  // The sequence is valid, so the lead byte's payload bits and six bits per continuation byte
  // make the value; decoding in place keeps per-character walks free of allocations.
  static constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // Example: bytes C3 A9 give n = 2 and 0xC3 & 0x1F = 0x03, then (0x03 << 6) | (0xA9 & 0x3F) =
  // 0xE9.
  char32_t value = static_cast<std::uint8_t>(bytes[pos]) & kLeadMask[n];
  for (std::size_t k = 1; k < n; ++k) {
    value = (value << 6) | (static_cast<std::uint8_t>(bytes[pos + k]) & 0x3F);
  }
  return {value, n};
}

bool is_valid(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = valid_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repair(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = valid_sequence_length(bytes, i);
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
      // One replacement for a lead byte and the continuation bytes that follow it.
      while (i < bytes.size() && is_continuation(bytes[i])) ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += is_continuation(c) ? 0u : 1u;
  return n;
}

std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only lead and ASCII bytes start a scalar value. For a text of 1-, 2-, 4- and 1-byte values,
    // index 2 lands at byte 3.
    if (is_continuation(text[i])) continue;
    if (seen == index) return i;
    ++seen;
  }
  return text.size();
}

std::string_view take(std::string_view text, std::size_t max_chars) {
  return text.substr(0, byte_offset(text, max_chars));
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    char32_t cp;
    std::size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if (c < 0xE0) {
      cp = c & 0x1F;
      n = 2;
    } else if (c < 0xF0) {
      cp = c & 0x0F;
      n = 3;
    } else {
      cp = c & 0x07;
      n = 4;
    }
    // The bound stops reading at the end of a truncated final sequence.
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += n;
  }
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(std::u32string_view chars) {
  std::string out;
  // One byte per value is a lower bound on the encoded size.
  out.reserve(chars.size());
  for (char32_t c : chars) append(out, c);
  return out;
}

}  // namespace base::utf8
