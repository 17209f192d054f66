#pragma once
// The two mail providers that sign in with OAuth 2.0 instead of a password, and what the program
// needs to know of each: which addresses belong to it, its endpoints, scope and client id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail::oauth {

enum class MailProvider : std::uint8_t { Google = 0, Microsoft = 1 };

struct ProviderEndpoints {
  std::string authorization;
  std::string token;
};

// `domain` is the part of an address after its first "@"; compared exactly after ASCII
// lower-casing, so sub-domains are not recognised.
std::optional<MailProvider> provider_from_email(std::string_view domain);

// The environment variable that holds the provider's client id; named in the texts that ask the
// user to set it.
std::string_view provider_client_id_variable(MailProvider provider);

// The client id from the provider's environment variable; unset, unreadable or empty gives none.
std::optional<std::string> provider_client_id(MailProvider provider);

ProviderEndpoints provider_endpoints(MailProvider provider);
std::string provider_scope(MailProvider provider);
// Parameters the provider needs beyond the standard ones, in URL order.
std::vector<std::pair<std::string, std::string>> provider_extra_parameters(MailProvider provider);

}  // namespace mail::oauth
