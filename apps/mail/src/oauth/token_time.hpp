#pragma once
// When an access token was obtained and whether it is still worth using.
#include <cstdint>

#include "stored_formats/stored_formats.hpp"

namespace mail::oauth {

// Whole Unix seconds now; 0 when the clock is before 1970.
std::uint64_t unix_seconds();

// Expired when no lifetime is known, or when it ends within the next 60 seconds.
bool is_expired(const OAuthTokens& tokens, std::uint64_t now = unix_seconds());

void stamp_obtained_at(OAuthTokens& tokens, std::uint64_t now = unix_seconds());

}  // namespace mail::oauth
