/*
 * Talks to the provider's token endpoint. It builds a blocking HTTP client for each request, posts
 * a form for either a code exchange or a refresh, and parses the JSON answer into OAuthTokens. A
 * body that does not parse into tokens becomes an error quoting its first 200 code points after
 * display_text.
 */
#include "oauth/token_endpoint.hpp"

#include <chrono>

#include <fmt/format.h>

#include "base/json.hpp"
#include "mail_connection/server_text.hpp"
#include "net/http_client.hpp"
#include "oauth/token_time.hpp"

namespace mail::oauth {
namespace {

// This timeout covers the whole request; the client also stops early when the transport's
// cancellation is set.
constexpr auto kRequestTimeout = std::chrono::seconds(20);
// A token answer is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxResponseBytes = 64 * 1024;
constexpr std::size_t kShownBodyChars = 200;

// Flags C0 bytes and DEL. Bytes from 0x80 up pass, so only ASCII control characters are refused.
bool has_control_character(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::expected<std::string, std::string> post_to_token_endpoint(
    MailProvider provider, std::span<const zelk_net::FormPair> form,
    const OAuthTransport& transport) {
  zelk_net::http::ClientOptions options;
  options.tls = transport.tls;
  options.total_timeout = kRequestTimeout;
  options.max_body_bytes = kMaxResponseBytes;
  // The flag is borrowed from transport, which outlives this blocking call.
  if (transport.cancel) options.cancel = &transport.cancel->flag();
  auto client = zelk_net::http::BlockingClient::build(std::move(options));
  if (!client) return std::unexpected(client.error());
  // Only the body is kept, and parse_token_response alone decides whether it holds tokens.
  auto response = client->post_form(transport.endpoints_for(provider).token, form);
  if (!response) return std::unexpected(response.error());
  return std::move(response->body);
}

}  // namespace

std::optional<OAuthTokens> parse_token_response(std::string_view body) {
  const auto parsed = base::json::parse(body);
  // Requires a JSON object with a non-empty string access_token that has no control characters;
  // anything else gives none.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& object = *parsed;
  const auto access = object.find("access_token");
  if (access == object.end() || !access->is_string()) return std::nullopt;
  OAuthTokens tokens;
  tokens.access_token = access->get<std::string>();
  // The access token is later written into IMAP and SMTP commands.
  if (tokens.access_token.empty() || has_control_character(tokens.access_token)) {
    return std::nullopt;
  }
  const auto refresh = object.find("refresh_token");
  if (refresh != object.end() && refresh->is_string()) {
    tokens.refresh_token = refresh->get<std::string>();
  }
  const auto expires = object.find("expires_in");
  // expires_in is taken only as a non-negative JSON integer. 3599 is kept, while "3599" or -1
  // leave the field unchanged.
  if (expires != object.end() && expires->is_number_unsigned()) {
    tokens.expires_in = expires->get<std::uint64_t>();
  }
  tokens.obtained_at = unix_seconds();
  return tokens;
}

std::expected<OAuthTokens, std::string> exchange_authorization_code(
    MailProvider provider, std::string_view client_id, std::string_view redirect_uri,
    std::string_view code, std::string_view verifier, const OAuthTransport& transport) {
  // No client secret is sent; the PKCE verifier is what ties this exchange to the challenge in the
  // authorization URL.
  const zelk_net::FormPair form[] = {
      {"grant_type", "authorization_code"},        {"client_id", std::string(client_id)},
      {"redirect_uri", std::string(redirect_uri)}, {"code", std::string(code)},
      {"code_verifier", std::string(verifier)},
  };
  const auto body = post_to_token_endpoint(provider, form, transport);
  if (!body) return std::unexpected(body.error());
  auto tokens = parse_token_response(*body);
  if (!tokens) {
    return std::unexpected(
        fmt::format("token endpoint rejected exchange: {}", display_text(*body, kShownBodyChars)));
  }
  return std::move(*tokens);
}

std::expected<OAuthTokens, std::string> refresh_access_token(MailProvider provider,
                                                             std::string_view client_id,
                                                             std::string_view refresh_token,
                                                             const OAuthTransport& transport) {
  const zelk_net::FormPair form[] = {
      {"grant_type", "refresh_token"},
      {"client_id", std::string(client_id)},
      {"refresh_token", std::string(refresh_token)},
  };
  const auto body = post_to_token_endpoint(provider, form, transport);
  if (!body) return std::unexpected(body.error());
  auto tokens = parse_token_response(*body);
  if (!tokens) {
    return std::unexpected(
        fmt::format("token refresh rejected: {}", display_text(*body, kShownBodyChars)));
  }
  // A refresh answer may leave out refresh_token, and then the old one is kept. Refreshing with
  // "r1" and getting back only a new access token still returns "r1".
  if (tokens->refresh_token.empty()) tokens->refresh_token = std::string(refresh_token);
  return std::move(*tokens);
}

}  // namespace mail::oauth
