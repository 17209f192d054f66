#pragma once
// The whole interactive sign-in: browser, loopback redirect, code exchange. Blocks the calling
// (engine) thread for up to the time limit.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "oauth/provider.hpp"
#include "oauth/transport.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::oauth {

inline constexpr std::chrono::seconds kSignInTimeLimit{300};

std::expected<OAuthTokens, std::string> interactive_sign_in(MailProvider provider,
                                                            std::string_view client_id,
                                                            std::string_view login_hint,
                                                            std::chrono::milliseconds time_limit,
                                                            const OAuthTransport& transport = {});

}  // namespace mail::oauth
