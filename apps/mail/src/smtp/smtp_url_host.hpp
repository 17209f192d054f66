#pragma once
// Which server text may go into an smtp:// or smtps:// URL. Delivery and the account check use
// the same rule, so a host passes the check exactly when mail can be sent to it.
#include <optional>
#include <string>
#include <string_view>

namespace mail::smtp {

// An RFC 1123 host name or an IPv4 address as given, an IPv6 address in brackets; none for
// anything else (a port, a path, user info), which could change where libcurl connects.
std::optional<std::string> smtp_url_host(std::string_view host);

}  // namespace mail::smtp
