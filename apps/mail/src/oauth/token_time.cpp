/*
 * Converts the system clock into whole Unix seconds and judges a token's expiry from the time it
 * was obtained plus its lifetime, with a 60-second margin. The expiry check only makes sense after
 * stamp_obtained_at has recorded when the tokens arrived.
 */
#include "oauth/token_time.hpp"

#include <chrono>
#include <limits>

namespace mail::oauth {
namespace {

// Expiry margin: a token about to run out is refreshed before a connection rather than during.
constexpr std::uint64_t kMarginSeconds = 60;

// Clamps at the maximum instead of wrapping, so a huge expires_in or obtained_at cannot wrap to a
// small sum and flip the result; e.g. a = max - 10 and b = 60 give max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

std::uint64_t unix_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

bool is_expired(const OAuthTokens& tokens, std::uint64_t now) {
  // The token parser leaves 0 for a missing or non-integer lifetime, so such tokens always count
  // as expired and get refreshed.
  if (tokens.expires_in == 0) return true;
  // Example: obtained at 1000 with lifetime 3600, the token is expired from now = 4540 on, since
  // 4540 + 60 >= 4600.
  return saturating_add(now, kMarginSeconds) >=
         saturating_add(tokens.obtained_at, tokens.expires_in);
}

void stamp_obtained_at(OAuthTokens& tokens, std::uint64_t now) {
  tokens.obtained_at = now;
}

}  // namespace mail::oauth
