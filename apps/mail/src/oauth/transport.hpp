#pragma once
// What the sign-in reaches outside the process: the token endpoints over HTTPS and the browser.
// The default is the real thing; tests put a loopback server and a scripted browser in place.
#include <memory>
#include <optional>

#include "base/cancellation.hpp"
#include "net/browser.hpp"
#include "net/tls_config.hpp"
#include "oauth/provider.hpp"

namespace mail::oauth {

struct OAuthTransport {
  zelk_net::TlsConfig tls;
  // Replaces the provider's own endpoints when set.
  std::optional<ProviderEndpoints> endpoints;
  zelk_net::BrowserOpener open_browser = zelk_net::open_in_system_browser;
  // Ends the wait for the browser and the token request when the engine shuts down.
  std::shared_ptr<base::Cancellation> cancel{};

  ProviderEndpoints endpoints_for(MailProvider provider) const {
    return endpoints ? *endpoints : provider_endpoints(provider);
  }
};

}  // namespace mail::oauth
