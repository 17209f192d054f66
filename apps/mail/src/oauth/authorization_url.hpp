#pragma once
// The address of the provider's sign-in page for one attempt.
#include <string>

#include "oauth/provider.hpp"

namespace mail::oauth {

struct AuthorizationRequest {
  MailProvider provider = MailProvider::Google;
  std::string endpoint;  // the provider's authorization endpoint
  std::string client_id;
  std::string redirect_uri;
  std::string code_challenge;
  std::string state;
  std::string login_hint;  // left out when empty
};

// Parameters in a fixed order, every value percent-encoded: client_id, response_type,
// redirect_uri, scope, code_challenge, code_challenge_method, state, the provider's extras,
// login_hint.
std::string authorization_url(const AuthorizationRequest& request);

}  // namespace mail::oauth
