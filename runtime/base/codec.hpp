#pragma once
// Byte codecs: base64 (standard with padding, and URL-safe without), lowercase hex, and the
// SHA-256 and MD5 digests (GnuTLS).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);
std::string base64url_encode_nopad(std::string_view bytes);
std::optional<std::string> base64url_decode_nopad(std::string_view text);

std::string hex_lower(std::string_view bytes);

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::array<std::uint8_t, 16> md5(std::string_view bytes);

// Fills `n` bytes from the system's cryptographic random source.
std::string random_bytes(std::size_t n);

}  // namespace base
