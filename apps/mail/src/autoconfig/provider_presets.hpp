#pragma once
// The servers of the large providers and of a few more guessed from the domain, known without
// asking the network. Pure functions over published host names; any thread.
#include <optional>
#include <string_view>

#include "autoconfig/discovered_settings.hpp"

namespace mail::autoconfig {

// Decided by the first label of the lower-cased domain ("gmail" in "gmail.com"), or by the whole
// domain for Microsoft's business mail.
std::optional<KnownProvider> well_known_provider_for_domain(std::string_view domain);

// The provider's published IMAP and SMTP servers, TLS on for both, no display name.
DiscoveredSettings provider_preset_servers(KnownProvider provider);

// A known provider's preset, else a row of the guess table chosen by the first label (and for
// some rows the whole domain); nothing otherwise.
std::optional<DiscoveredSettings> guess_servers_for_domain(std::string_view domain);

// The provider whose mail exchangers end in the host's domain (case and trailing dots ignored).
std::optional<KnownProvider> provider_from_mx_host(std::string_view host);

}  // namespace mail::autoconfig
