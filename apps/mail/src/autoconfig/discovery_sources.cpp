#include "autoconfig/discovery_sources.hpp"

#include <fmt/format.h>

#include "net/form_encoding.hpp"

namespace mail::autoconfig {
namespace {

constexpr std::size_t kMaxDnsName = 253;
constexpr std::string_view kFirstResolver = "https://dns.google/resolve";
constexpr std::string_view kSecondResolver = "https://cloudflare-dns.com/dns-query";

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool is_dns_name(std::string_view domain) {
  if (domain.empty() || domain.size() > kMaxDnsName) return false;
  bool label_empty = true;
  for (const char c : domain) {
    if (c == '.') {
      if (label_empty) return false;
      label_empty = true;
    } else if (is_name_character(c)) {
      label_empty = false;
    } else {
      return false;
    }
  }
  return !label_empty;
}

std::vector<std::string> autoconfig_candidate_urls(std::string_view domain, std::string_view email,
                                                   std::string_view database) {
  if (!is_dns_name(domain)) return {};
  const std::string address = zelk_net::encode_component(email);
  std::vector<std::string> urls = {
      fmt::format("https://autoconfig.{}/mail/config-v1.1.xml?emailaddress={}", domain, address),
      fmt::format("https://{}/.well-known/autoconfig/mail/config-v1.1.xml?emailaddress={}", domain,
                  address),
  };
  if (!database.empty()) urls.push_back(fmt::format("{}/v1.1/{}", database, domain));
  return urls;
}

std::vector<std::string> doh_mx_query_urls(std::string_view domain) {
  if (!is_dns_name(domain)) return {};
  return {
      fmt::format("{}?name={}&type=MX", kFirstResolver, domain),
      fmt::format("{}?name={}&type=MX", kSecondResolver, domain),
  };
}

}  // namespace mail::autoconfig
