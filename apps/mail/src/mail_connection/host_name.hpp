#pragma once
// The one check of a server's host name before it reaches a resolver, a URL or a certificate
// check. Callers differ only in the named rules below; any thread.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mail {

enum class IpLiteral { V4, V6 };

// Which family an address written as one belongs to (IPv6 without brackets); none for a name.
std::optional<IpLiteral> ip_literal(std::string_view host);

// Some internal hosts carry underscores; a URL's host must not.
enum class Underscores { Refused, Allowed };
// The root's dot ends a fully qualified name; in a path or a URL query it is one byte too many.
enum class TrailingDot { Refused, Allowed };

struct HostNameRules {
  Underscores underscores;
  TrailingDot trailing_dot;
};

// An IMAP server connected to by name.
inline constexpr HostNameRules kImapHostRules{Underscores::Allowed, TrailingDot::Allowed};
// A host written into an smtp:// or smtps:// URL.
inline constexpr HostNameRules kUrlHostRules{Underscores::Refused, TrailingDot::Allowed};
// A mail domain written into discovery URLs and DNS queries.
inline constexpr HostNameRules kDiscoveryDomainRules{Underscores::Refused, TrailingDot::Refused};

// RFC 1123 2.1: labels of 1 to 63 letters, digits and inner hyphens, at most 253 bytes in all.
// The failure says which rule the name breaks.
std::expected<void, std::string> check_host_name(std::string_view host, HostNameRules rules);

}  // namespace mail
