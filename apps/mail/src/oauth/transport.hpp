#pragma once
// What the sign-in reaches outside the process: the token endpoints over HTTPS and the browser.
// The default is the real thing; tests put a loopback server and a scripted browser in place.
#include <optional>

#include "net/browser.hpp"
#include "net/tls_config.hpp"
#include "oauth/provider.hpp"

namespace mail::oauth {

struct OAuthTransport {
  zelk_net::TlsConfig tls;
  // Replaces the provider's own endpoints when set.
  std::optional<ProviderEndpoints> endpoints;
  zelk_net::BrowserOpener open_browser = zelk_net::open_in_system_browser;

  ProviderEndpoints endpoints_for(MailProvider provider) const {
    return endpoints ? *endpoints : provider_endpoints(provider);
  }
};

}  // namespace mail::oauth
