/*
 * Checks host names against RFC 1123 label rules, with each caller choosing whether underscores
 * and a trailing dot pass, and tells through inet_pton whether a string is an IPv4 or IPv6
 * literal. check_host_name walks the name label by label between dots and stops at the first rule
 * it breaks.
 */
#include "mail_connection/host_name.hpp"

#include <arpa/inet.h>

#include "base/ascii.hpp"

namespace mail {

std::optional<IpLiteral> ip_literal(std::string_view host) {
  // inet_pton reads up to the first NUL: what follows it would pass unseen.
  if (host.find('\0') != std::string_view::npos) return std::nullopt;
  // The copy gives inet_pton a NUL-terminated string. IPv6 is tried first, and the buffer is sized
  // to hold either family.
  const std::string text(host);
  unsigned char buffer[sizeof(in6_addr)];
  if (::inet_pton(AF_INET6, text.c_str(), buffer) == 1) return IpLiteral::V6;
  if (::inet_pton(AF_INET, text.c_str(), buffer) == 1) return IpLiteral::V4;
  return std::nullopt;
}

std::expected<void, std::string> check_host_name(std::string_view host, HostNameRules rules) {
  // The length is checked before any trailing dot is removed, so that dot counts toward the 253.
  if (host.size() > 253) return std::unexpected("name is longer than 253 bytes");
  // A lone "." is not stripped and then fails as an empty label. With the dot allowed,
  // "mail.example." is checked as "mail.example".
  if (host.ends_with('.') && host.size() > 1) {
    if (rules.trailing_dot == TrailingDot::Refused) return std::unexpected("name ends with a dot");
    host.remove_suffix(1);
  }
  std::size_t at = 0;
  while (true) {
    const std::size_t dot = host.find('.', at);
    const std::string_view label =
        host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    // Catches empty labels from "a..b", a leading dot or an empty name, since "" yields one empty
    // label.
    if (label.empty() || label.size() > 63) return std::unexpected("invalid DNS label length");
    if (label.front() == '-' || label.back() == '-')
      return std::unexpected("DNS label starts or ends with a hyphen");
    for (const char c : label) {
      const bool ok = base::ascii::is_alnum(c) || c == '-' ||
                      (c == '_' && rules.underscores == Underscores::Allowed);
      if (!ok) return std::unexpected("invalid character in DNS name");
    }
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return {};
}

}  // namespace mail
