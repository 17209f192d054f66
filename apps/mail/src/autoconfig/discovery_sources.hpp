#pragma once
// Where discovery asks the network for an address's servers. The domain is typed by the user and
// becomes part of request URLs, so only a plain DNS name is ever sent: anything else (a port, a
// path, an IP address with a port, user info) could point the request somewhere else.
#include <string>
#include <string_view>
#include <vector>

namespace mail::autoconfig {

// A host name under the discovery rules of mail_connection/host_name.hpp.
bool is_dns_name(std::string_view domain);

// The autoconfiguration document URLs in the order they are asked: the domain's "autoconfig."
// host, its well-known path, then the public database at `database` (an https origin; asked only
// when one is configured). The whole address is percent-encoded in the query. None when the
// domain is not a DNS name.
std::vector<std::string> autoconfig_candidate_urls(std::string_view domain, std::string_view email,
                                                   std::string_view database = {});

// The two DNS-over-HTTPS JSON queries for the domain's MX records, in the order they are asked.
// None when the domain is not a DNS name. Each is sent with the header `kDohAcceptHeader`.
std::vector<std::string> doh_mx_query_urls(std::string_view domain);

// The resolvers answer JSON only to a request that asks for it.
inline constexpr std::string_view kDohAcceptHeader = "accept";
inline constexpr std::string_view kDohJsonMediaType = "application/dns-json";

}  // namespace mail::autoconfig
