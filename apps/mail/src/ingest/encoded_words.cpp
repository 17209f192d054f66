#include "ingest/encoded_words.hpp"

#include <glib.h>

#include <memory>
#include <optional>

#include "base/utf8.hpp"

namespace mail::ingest {
namespace {

struct EncodedWord {
  std::string charset;  // without an RFC 2231 language suffix
  std::string bytes;    // decoded, still in `charset`
  std::size_t length;   // of the whole word in the source
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 2047 4.2: "_" is a space, "=XX" an octet.
std::string decode_q(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += ' ';
    } else if (text[i] == '=' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Tolerant base64: characters outside the alphabet are skipped, padding ends the word.
std::string decode_b(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (c == '=') break;
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// An encoded word starting at `pos` ("=?" already checked), or nothing.
std::optional<EncodedWord> encoded_word_at(std::string_view text, std::size_t pos) {
  const std::size_t charset_end = text.find('?', pos + 2);
  if (charset_end == std::string_view::npos || charset_end - pos - 2 > 64 ||
      charset_end == pos + 2) {
    return std::nullopt;
  }
  if (charset_end + 2 >= text.size() || text[charset_end + 2] != '?') return std::nullopt;
  const char encoding = text[charset_end + 1];
  if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q') return std::nullopt;
  const std::size_t payload = charset_end + 3;
  const std::size_t end = text.find("?=", payload);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(payload, end - payload);
  for (char c : body) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return std::nullopt;
  }
  std::string charset(text.substr(pos + 2, charset_end - pos - 2));
  charset = charset.substr(0, charset.find('*'));
  return EncodedWord{std::move(charset),
                     encoding == 'B' || encoding == 'b' ? decode_b(body) : decode_q(body),
                     end + 2 - pos};
}

bool is_utf8_family(const std::string& charset) {
  for (const char* same : {"utf-8", "utf8", "us-ascii", "ascii"}) {
    if (g_ascii_strcasecmp(charset.c_str(), same) == 0) return true;
  }
  return false;
}

std::string to_utf8(const std::string& bytes, const std::string& charset) {
  if (bytes.empty()) return {};
  if (!charset.empty() && !is_utf8_family(charset)) {
    gsize written = 0;
    std::unique_ptr<gchar, decltype(&g_free)> converted(
        g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(),
                  nullptr, &written, nullptr),
        &g_free);
    if (converted) return base::utf8::repair(std::string_view(converted.get(), written));
  }
  return base::utf8::repair(bytes);
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string decode_header_text(std::string_view raw) {
  std::string out;
  std::string plain;    // raw text since the last encoded word
  std::string pending;  // decoded bytes of adjacent words in one charset
  std::string pending_charset;
  bool after_word = false;

  const auto flush_pending = [&] {
    out += to_utf8(pending, pending_charset);
    pending.clear();
  };

  std::size_t pos = 0;
  while (pos < raw.size()) {
    if (raw[pos] == '=' && pos + 1 < raw.size() && raw[pos + 1] == '?') {
      if (auto word = encoded_word_at(raw, pos)) {
        bool only_space = true;
        for (char c : plain) only_space &= is_space(c);
        if (!(after_word && only_space)) {
          flush_pending();
          out += base::utf8::repair(plain);
        } else if (g_ascii_strcasecmp(word->charset.c_str(), pending_charset.c_str()) != 0) {
          flush_pending();
        }
        plain.clear();
        pending_charset = word->charset;
        pending += word->bytes;
        pos += word->length;
        after_word = true;
        continue;
      }
    }
    plain += raw[pos++];
  }
  flush_pending();
  out += base::utf8::repair(plain);
  return out;
}

}  // namespace mail::ingest
