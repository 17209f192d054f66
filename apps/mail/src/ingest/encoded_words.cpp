/*
 * Decodes RFC 2047 encoded words in header text into UTF-8. decode_header_text scans for "=?", and
 * encoded_word_at checks one candidate and splits it into charset, encoding and payload. Payloads
 * are decoded into a pending buffer, by decode_base64 or append_q. That buffer collects
 * consecutive words of one charset. append_utf8 converts the buffer when the charset changes, when
 * plain text comes between words, and at the end. Unconverted bytes are repaired at the end by
 * valid_utf8.
 */
#include "ingest/encoded_words.hpp"

#include <glib.h>

#include <optional>

#include "base/ascii.hpp"
#include "base/c_handle.hpp"
#include "base/utf8.hpp"
#include "ingest/content_bytes.hpp"

namespace mail::ingest {
namespace {

// These fields are views into the text given to encoded_word_at, so they are valid only while that
// text lives. length lets the caller resume just after the closing "?=".
struct EncodedWord {
  std::string_view charset;  // without an RFC 2231 language suffix
  char encoding;             // 'b' or 'q'
  std::string_view payload;
  std::size_t length;  // of the whole word in the source
};

// RFC 2047 4.2: "_" is a space, "=XX" an octet.
void append_q(std::string& out, std::string_view text) {
  // An "=" not followed by two hex digits is kept as it is. Example: "caf=C3=A9_x" gives "caf",
  // the bytes 0xC3 and 0xA9, then " x".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += ' ';
    } else if (text[i] == '=' && i + 2 < text.size() && base::ascii::hex_value(text[i + 1]) >= 0 &&
               base::ascii::hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(base::ascii::hex_value(text[i + 1]) * 16 +
                               base::ascii::hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
}

// An encoded word starting at `pos` ("=?" already checked), or nothing.
std::optional<EncodedWord> encoded_word_at(std::string_view text, std::size_t pos) {
  const std::size_t charset_end = text.find('?', pos + 2);
  // Rejects an empty charset and one longer than 64 bytes. The encoding letter (either case) and a
  // "?" must follow the charset.
  if (charset_end == std::string_view::npos || charset_end - pos - 2 > 64 ||
      charset_end == pos + 2) {
    return std::nullopt;
  }
  if (charset_end + 2 >= text.size() || text[charset_end + 2] != '?') return std::nullopt;
  const char encoding = base::ascii::to_lower(text[charset_end + 1]);
  if (encoding != 'b' && encoding != 'q') return std::nullopt;
  // RFC 2047 2: encoded-text holds no "?" and no space, so the first "?" must start "?=". Stopping
  // there keeps a header full of false starts linear.
  const std::size_t payload = charset_end + 3;
  std::size_t end = payload;
  while (end < text.size() && text[end] != '?') {
    const char c = text[end];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return std::nullopt;
    ++end;
  }
  if (end + 1 >= text.size() || text[end + 1] != '=') return std::nullopt;
  const std::string_view body = text.substr(payload, end - payload);
  std::string_view charset = text.substr(pos + 2, charset_end - pos - 2);
  charset = charset.substr(0, charset.find('*'));
  // Example: "=?UTF-8?Q?a?=" at 0 has charset_end 7, payload 10 and end 11, so length is 13. The
  // "*" cut turns "utf-8*en" into "utf-8".
  return EncodedWord{charset, encoding, body, end + 2 - pos};
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool is_utf8_family(std::string_view charset) {
  return charset.empty() || same_name(charset, "utf-8") || same_name(charset, "utf8") ||
         same_name(charset, "us-ascii") || same_name(charset, "ascii");
}

// Appends the bytes converted to UTF-8; UTF-8 goes in as it is and is checked once at the end.
void append_utf8(std::string& out, const std::string& bytes, std::string_view charset) {
  if (bytes.empty()) return;
  // ASCII and UTF-8 bytes need no conversion. If g_convert fails, because the charset is unknown
  // or the bytes are invalid in it, the raw bytes go in and the final valid_utf8 repairs them.
  if (!is_utf8_family(charset)) {
    const std::string from(charset);
    gsize written = 0;
    base::CHandle<gchar, g_free> converted(g_convert(bytes.data(),
                                                     static_cast<gssize>(bytes.size()), "UTF-8",
                                                     from.c_str(), nullptr, &written, nullptr));
    if (converted) {
      out.append(converted.get(), written);
      return;
    }
  }
  out += bytes;
}

bool only_space(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

std::string decode_header_text(std::string_view raw) {
  std::size_t pos = raw.find("=?");
  if (pos == std::string_view::npos) return valid_utf8(std::string(raw));
  std::string out;
  out.reserve(raw.size());
  std::string pending;  // decoded bytes of adjacent words in one charset
  std::string_view pending_charset;
  bool after_word = false;
  std::size_t plain_start = 0;
  for (; pos != std::string_view::npos; pos = raw.find("=?", pos)) {
    const auto word = encoded_word_at(raw, pos);
    if (!word) {
      // Not a word: only the "=?" is skipped, so a word starting just after it is still found.
      pos += 2;
      continue;
    }
    const std::string_view plain = raw.substr(plain_start, pos - plain_start);
    // Text before the first word, or a gap that is not only whitespace, ends the pending run and
    // is copied raw. A whitespace-only gap between words is dropped. If the charset is the same,
    // the bytes keep collecting, so a character split across two base64 words is joined before
    // conversion.
    if (!after_word || !only_space(plain)) {
      append_utf8(out, pending, pending_charset);
      pending.clear();
      out += plain;
    } else if (!same_name(word->charset, pending_charset)) {
      append_utf8(out, pending, pending_charset);
      pending.clear();
    }
    pending_charset = word->charset;
    if (word->encoding == 'b') {
      pending += decode_base64(word->payload);
    } else {
      append_q(pending, word->payload);
    }
    // Scanning resumes after the word's "?=", and the next plain gap starts there.
    pos += word->length;
    plain_start = pos;
    after_word = true;
  }
  // Flushes the last run and appends whatever text follows the last word.
  append_utf8(out, pending, pending_charset);
  out += raw.substr(plain_start);
  return valid_utf8(std::move(out));
}

}  // namespace mail::ingest
