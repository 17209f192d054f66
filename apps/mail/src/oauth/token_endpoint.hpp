#pragma once
// The provider's token endpoint: trading the authorization code for tokens, and refreshing an
// access token. Blocking; runs on the engine thread.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "oauth/provider.hpp"
#include "oauth/transport.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::oauth {

// None unless the body is JSON with a non-empty "access_token" string. A missing or non-string
// "refresh_token" is empty; an "expires_in" that is not an unsigned integer is 0.
std::optional<OAuthTokens> parse_token_response(std::string_view body);

std::expected<OAuthTokens, std::string> exchange_authorization_code(
    MailProvider provider, std::string_view client_id, std::string_view redirect_uri,
    std::string_view code, std::string_view verifier, const OAuthTransport& transport = {});

// A response without a refresh token keeps the one sent.
std::expected<OAuthTokens, std::string> refresh_access_token(MailProvider provider,
                                                             std::string_view client_id,
                                                             std::string_view refresh_token,
                                                             const OAuthTransport& transport = {});

}  // namespace mail::oauth
