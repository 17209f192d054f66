/*
 * Runs one interactive OAuth sign-in. It binds the loopback listener, draws a fresh PKCE pair and
 * state, and opens the browser at the authorization URL. It then waits for the redirect and
 * exchanges the code while the browser's connection is still open. The verifier and state exist
 * only inside this call.
 */
#include "oauth/sign_in.hpp"

#include <fmt/format.h>

#include <optional>

#include "oauth/authorization_url.hpp"
#include "oauth/loopback_listener.hpp"
#include "oauth/pkce.hpp"
#include "oauth/token_endpoint.hpp"
#include "oauth/token_time.hpp"

namespace mail::oauth {

std::expected<OAuthTokens, std::string> interactive_sign_in(MailProvider provider,
                                                            std::string_view client_id,
                                                            std::string_view login_hint,
                                                            std::chrono::milliseconds time_limit,
                                                            const OAuthTransport& transport) {
  auto listener = bind_loopback_listener();
  if (!listener) return std::unexpected(listener.error());
  // The redirect URI contains the listener's port, so the listener must exist first. The exchange
  // sends this same URI, because the token endpoint expects it to match.
  const std::string redirect_uri = loopback_redirect_uri(listener->port());
  const PkcePair pkce = pkce_verifier();
  const std::string state = new_state();

  AuthorizationRequest request;
  request.provider = provider;
  request.endpoint = transport.endpoints_for(provider).authorization;
  request.client_id = std::string(client_id);
  request.redirect_uri = redirect_uri;
  request.code_challenge = pkce.challenge;
  request.state = state;
  request.login_hint = std::string(login_hint);
  if (auto opened = transport.open_browser(authorization_url(request)); !opened) {
    return std::unexpected(fmt::format("could not open sign-in browser: {}", opened.error()));
  }

  // The code is exchanged while the browser still waits, so that its page never says signed in
  // for a sign-in that then failed.
  std::optional<OAuthTokens> tokens;
  const auto exchange = [&](const std::string& code) -> std::expected<void, std::string> {
    auto exchanged = exchange_authorization_code(provider, client_id, redirect_uri, code,
                                                 pkce.verifier, transport);
    if (!exchanged) return std::unexpected(std::move(exchanged.error()));
    tokens = std::move(*exchanged);
    return {};
  };
  // Cancellation comes from the transport. On time-out, cancellation, state mismatch or a failed
  // exchange, the error is passed up unchanged.
  auto code = wait_for_redirect(*listener, state, time_limit, transport.cancel.get(), exchange);
  if (!code) return std::unexpected(code.error());
  // tokens always holds a value here, because a code is returned only after the exchange step has
  // succeeded.
  stamp_obtained_at(*tokens);
  return std::move(*tokens);
}

}  // namespace mail::oauth
