/*
 * Builds the request URLs for discovery's two network sources. Both builders refuse a domain that
 * is not a plain DNS name and then return no URLs.
 */
#include "autoconfig/discovery_sources.hpp"

#include <fmt/format.h>

#include "mail_connection/host_name.hpp"
#include "net/form_encoding.hpp"

namespace mail::autoconfig {
namespace {

// doh_mx_query_urls lists these in this order, so the second resolver is asked only when the first
// gives no recognised provider.
constexpr std::string_view kFirstResolver = "https://dns.google/resolve";
constexpr std::string_view kSecondResolver = "https://cloudflare-dns.com/dns-query";

}  // namespace

bool is_dns_name(std::string_view domain) {
  return check_host_name(domain, kDiscoveryDomainRules).has_value();
}

std::vector<std::string> autoconfig_candidate_urls(std::string_view domain, std::string_view email,
                                                   std::string_view database) {
  if (!is_dns_name(domain)) return {};
  // The address is percent-encoded as one query component, so an "@" or "&" in it cannot end the
  // parameter.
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
