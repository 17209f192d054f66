/*
 * Answers per-provider questions for the two OAuth providers from fixed tables and literals:
 * domain lookup, client-id environment variable, endpoints, scope and extra authorization
 * parameters.
 */
#include "oauth/provider.hpp"
#include "base/ascii.hpp"

#include <array>
#include <cstdlib>

namespace mail::oauth {
namespace {

constexpr std::array<std::string_view, 2> kGoogleDomains = {"gmail.com", "googlemail.com"};
constexpr std::array<std::string_view, 5> kMicrosoftDomains = {
    "outlook.com", "hotmail.com", "live.com", "msn.com", "office365.com"};

}  // namespace

// The domain is lower-cased first, so "GMail.com" gives Google, while "mail.gmail.com" matches
// nothing and gives none.
std::optional<MailProvider> provider_from_email(std::string_view domain) {
  const std::string lowered = base::ascii::to_lower(domain);
  for (const auto known : kGoogleDomains) {
    if (lowered == known) return MailProvider::Google;
  }
  for (const auto known : kMicrosoftDomains) {
    if (lowered == known) return MailProvider::Microsoft;
  }
  return std::nullopt;
}

std::string_view provider_client_id_variable(MailProvider provider) {
  // Any value other than Google gets the Microsoft variable, and the same two-way split holds in
  // each function below.
  return provider == MailProvider::Google ? "ZELK_MAIL_GOOGLE_CLIENT_ID"
                                          : "ZELK_MAIL_MICROSOFT_CLIENT_ID";
}

std::optional<std::string> provider_client_id(MailProvider provider) {
  // The names are literals, so the view ends in a NUL.
  const char* value = std::getenv(provider_client_id_variable(provider).data());
  // An empty value counts as unset, so exporting the variable with no value never yields an empty
  // client id.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

ProviderEndpoints provider_endpoints(MailProvider provider) {
  if (provider == MailProvider::Google) {
    return {"https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token"};
  }
  return {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
          "https://login.microsoftonline.com/common/oauth2/v2.0/token"};
}

std::string provider_scope(MailProvider provider) {
  // Google grants mail access through one scope. Microsoft's scope lists IMAP and SMTP access plus
  // offline_access, which asks for a refresh token.
  if (provider == MailProvider::Google) return "https://mail.google.com/";
  return "offline_access https://outlook.office.com/IMAP.AccessAsUser.All "
         "https://outlook.office.com/SMTP.Send";
}

std::vector<std::pair<std::string, std::string>> provider_extra_parameters(MailProvider provider) {
  // access_type=offline asks Google for a refresh token, and prompt=consent shows the consent
  // screen on each sign-in.
  if (provider == MailProvider::Google) return {{"access_type", "offline"}, {"prompt", "consent"}};
  return {};
}

}  // namespace mail::oauth
