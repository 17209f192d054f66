/*
 * Builds the provider's authorization URL for one sign-in attempt. It appends a query of fixed,
 * provider-specific and optional parameters to the endpoint, which is used exactly as given.
 */
#include "oauth/authorization_url.hpp"

#include "net/form_encoding.hpp"

namespace mail::oauth {

std::string authorization_url(const AuthorizationRequest& request) {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"client_id", request.client_id},
      {"response_type", "code"},
      {"redirect_uri", request.redirect_uri},
      {"scope", provider_scope(request.provider)},
      {"code_challenge", request.code_challenge},
      {"code_challenge_method", "S256"},
      {"state", request.state},
  };
  // The extras follow the standard parameters and login_hint comes last, which keeps the order the
  // header promises.
  for (auto& extra : provider_extra_parameters(request.provider)) pairs.push_back(std::move(extra));
  if (!request.login_hint.empty()) pairs.emplace_back("login_hint", request.login_hint);

  std::string url = request.endpoint;
  url.push_back('?');
  bool first = true;
  for (const auto& [key, value] : pairs) {
    if (!first) url.push_back('&');
    first = false;
    url += key;
    url.push_back('=');
    // Only values are percent-encoded, because every key is a literal that needs no encoding.
    url += zelk_net::encode_component(value);
  }
  return url;
}

}  // namespace mail::oauth
