/*
 * Generates the PKCE verifier, its S256 challenge and the per-attempt state from fresh version-4
 * UUIDs.
 */
#include "oauth/pkce.hpp"

#include "base/codec.hpp"
#include "base/uuid.hpp"

namespace mail::oauth {
namespace {

std::string uuid_bytes(const base::Uuid& id) {
  return std::string(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size());
}

}  // namespace

std::string base64url_no_pad(std::string_view bytes) {
  return base::base64url_encode_nopad(bytes);
}

std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes) {
  return base::sha256(bytes);
}

PkcePair pkce_verifier() {
  const base::Uuid first = base::Uuid::new_v4();
  const base::Uuid second = base::Uuid::new_v4();
  PkcePair pair;
  // Two UUIDs give 32 bytes, and base64url without padding turns them into 43 characters, within
  // the 43 to 128 that RFC 7636 allows.
  pair.verifier = base64url_no_pad(uuid_bytes(first) + uuid_bytes(second));
  pair.challenge = pkce_challenge(pair.verifier);
  return pair;
}

std::string pkce_challenge(std::string_view verifier) {
  // The challenge is the unpadded base64url of the SHA-256 of the verifier text: 32 digest bytes,
  // which again make 43 characters.
  const auto digest = sha256_digest(verifier);
  return base64url_no_pad(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string new_state() {
  return base64url_no_pad(uuid_bytes(base::Uuid::new_v4()));
}

}  // namespace mail::oauth
