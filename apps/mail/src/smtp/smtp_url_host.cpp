/*
 * Passes an IPv4 literal, or a host name that check_host_name accepts, unchanged; brackets an IPv6
 * literal; refuses anything else.
 */
#include "smtp/smtp_url_host.hpp"

#include "mail_connection/host_name.hpp"

namespace mail::smtp {

std::optional<std::string> smtp_url_host(std::string_view text) {
  std::string host(text);
  if (const auto literal = ip_literal(host)) {
    if (*literal == IpLiteral::V6) return "[" + host + "]";
    return host;
  }
  if (!check_host_name(host, kUrlHostRules)) return std::nullopt;
  return host;
}

}  // namespace mail::smtp
