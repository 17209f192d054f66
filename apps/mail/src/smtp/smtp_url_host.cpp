#include "smtp/smtp_url_host.hpp"

#include <arpa/inet.h>

namespace mail::smtp {
namespace {

enum class IpLiteral { None, V4, V6 };

IpLiteral ip_literal(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(AF_INET6, host.c_str(), buffer) == 1) return IpLiteral::V6;
  if (inet_pton(AF_INET, host.c_str(), buffer) == 1) return IpLiteral::V4;
  return IpLiteral::None;
}

// RFC 1123 2.1: letters, digits and inner hyphens; labels of 1 to 63, at most 253 in all.
bool is_dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '.') {
      if (label == 0 || host[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && !(c == '-' && label > 0)) return false;
    if (++label > 63) return false;
  }
  return host.back() != '-';
}

}  // namespace

std::optional<std::string> smtp_url_host(std::string_view text) {
  std::string host(text);
  switch (ip_literal(host)) {
    case IpLiteral::V6:
      return "[" + host + "]";
    case IpLiteral::V4:
      return host;
    case IpLiteral::None:
      break;
  }
  if (!is_dns_name(host)) return std::nullopt;
  return host;
}

}  // namespace mail::smtp
