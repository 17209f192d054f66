/*
 * Base64 in a standard padded and a URL-safe unpadded form, lowercase hex, SHA-256 and MD5
 * digests, and random bytes. The four public base64 functions choose an alphabet and a padding
 * rule, then share one encoder and one decoder. Hashing and random bytes go through GnuTLS, and
 * any nonzero return ends the program through fatal instead of returning an error.
 */
#include "base/codec.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include "base/fatal.hpp"

namespace base {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8,
  // the padded length.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return std::uint32_t{static_cast<std::uint8_t>(bytes[k])}; };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indices: "Man" (0x4D 0x61 0x6E) gives 0x4D616E
    // and indices 19, 22, 5, 46, which is "TWFu".
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte fills two characters (the last 4 bits zero), and two leftover bytes fill
  // three; padding brings either case to four.
  if (rest == 1) {
    const std::uint32_t v = at(i) << 16;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (pad) out.append("==");
  } else if (rest == 2) {
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.push_back('=');
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, const char* alphabet, bool padded) {
  int table[256];
  // -1 marks every byte outside the alphabet, '=' included, so any '=' left after stripping fails
  // the decode.
  for (int& t : table) t = -1;
  for (int k = 0; k < 64; ++k) table[static_cast<std::uint8_t>(alphabet[k])] = k;
  if (padded) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pads = 0;
    while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
    text.remove_suffix(pads);
  }
  // One leftover character holds 6 bits, less than a byte, so the encoder never produces it; two
  // or three leftover characters give 1 or 2 bytes.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = table[static_cast<std::uint8_t>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // A byte is emitted from the top of the pending bits whenever 8 have gathered; higher bits of
    // acc are masked off. Leftover bits at the end (2 or 4) are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  return encode(bytes, kStd, true);
}
std::optional<std::string> base64_decode(std::string_view text) {
  return decode(text, kStd, true);
}
std::string base64url_encode_nopad(std::string_view bytes) {
  return encode(bytes, kUrl, false);
}
std::optional<std::string> base64url_decode_nopad(std::string_view text) {
  return decode(text, kUrl, false);
}

std::string hex_lower(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0F]);
  }
  return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> out{};
  if (gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), out.data()) != 0) {
    fatal("sha256: the hash backend failed");
  }
  return out;
}

std::array<std::uint8_t, 16> md5(std::string_view bytes) {
  std::array<std::uint8_t, 16> out{};
  if (gnutls_hash_fast(GNUTLS_DIG_MD5, bytes.data(), bytes.size(), out.data()) != 0) {
    fatal("md5: the hash backend failed");
  }
  return out;
}

std::string random_bytes(std::size_t n) {
  // The string is sized first and then filled in place; n == 0 gives an empty string.
  std::string out(n, '\0');
  if (gnutls_rnd(GNUTLS_RND_KEY, out.data(), n) != 0) fatal("random: the system source failed");
  return out;
}

}  // namespace base
