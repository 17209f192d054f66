#pragma once
// RFC 7636 proof key (method S256) and the anti-forgery state of one sign-in attempt. Both live
// in memory for that attempt only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mail::oauth {

struct PkcePair {
  std::string verifier;   // 43 base64url characters
  std::string challenge;  // 43 base64url characters
};

std::string base64url_no_pad(std::string_view bytes);
std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes);

// The verifier is 32 bytes of two fresh version-4 UUIDs, in drawing order.
PkcePair pkce_verifier();
std::string pkce_challenge(std::string_view verifier);
// 16 bytes of one fresh version-4 UUID: 22 characters.
std::string new_state();

}  // namespace mail::oauth
