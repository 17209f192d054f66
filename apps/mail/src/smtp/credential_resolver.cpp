/*
 * Resolves an account's login and secret just before a command. Password accounts answer straight
 * from the stored configuration. Every other auth kind reads OAuth tokens from the vault and uses
 * the access token while it has not expired. Otherwise it refreshes through the provider derived
 * from the address's domain, then stores and saves the new tokens before answering. Each failure
 * answers a sentence instead of a credential.
 */
#include "smtp/credential_resolver.hpp"

#include <fmt/format.h>

#include "base/json.hpp"
#include "identity/secret_vault.hpp"
#include "oauth/provider.hpp"
#include "oauth/token_endpoint.hpp"
#include "oauth/token_time.hpp"
#include "outgoing/trimmed_text.hpp"

namespace mail {

namespace {

zelk_identity::SecretVault open_vault(const CredentialSources& sources) {
  // A given root opens that root's vault; otherwise the default one.
  return sources.vault_root ? zelk_identity::SecretVault::open_in(*sources.vault_root)
                            : zelk_identity::SecretVault::open();
}

}  // namespace

std::string account_login(const StoredConfig& account) {
  // A username of only whitespace counts as blank, but a non-blank username is returned untrimmed.
  return outgoing::trimmed(account.username).empty() ? account.email : account.username;
}

std::expected<MailCredential, std::string> resolve_credential(const StoredConfig& account,
                                                              const CredentialSources& sources) {
  const std::string login = account_login(account);
  if (account.auth == AccountAuth::Password) {
    // An empty password is refused here rather than sent to the server.
    if (account.password.empty()) {
      return std::unexpected(std::string("no password set for this account"));
    }
    return MailCredential{MailCredential::Password{login, account.password}};
  }

  zelk_identity::SecretVault vault = open_vault(sources);
  // Tokens are keyed by the e-mail address, not by the login.
  const auto stored = vault.get(account.email);
  if (!stored) return std::unexpected(std::string("not signed in (no OAuth token in vault)"));
  auto tokens = base::json::from_text<OAuthTokens>(stored->text);
  if (!tokens) return std::unexpected(std::string("stored credential is not an OAuth token"));
  if (!oauth::is_expired(*tokens)) {
    return MailCredential{MailCredential::OAuth{login, tokens->access_token}};
  }

  const std::size_t at = account.email.find('@');
  // The domain is everything after the first '@'. An address without '@' gives an empty domain,
  // which is still passed on.
  const std::string_view domain =
      at == std::string::npos ? std::string_view() : std::string_view(account.email).substr(at + 1);
  const auto provider = oauth::provider_from_email(domain);
  if (!provider) return std::unexpected(std::string("cannot refresh: unknown OAuth provider"));
  const auto client_id = oauth::provider_client_id(*provider);
  if (!client_id) {
    return std::unexpected(
        fmt::format("set {} to refresh the token", oauth::provider_client_id_variable(*provider)));
  }
  // Checks run provider, then client id, then refresh token, so a missing client id is reported
  // even when there is also no refresh token.
  if (tokens->refresh_token.empty()) {
    return std::unexpected(std::string("access token expired and no refresh token; sign in again"));
  }
  auto fresh =
      oauth::refresh_access_token(*provider, *client_id, tokens->refresh_token, sources.oauth);
  if (!fresh) return std::unexpected(fresh.error());

  // The fresh tokens replace the stored ones before the save. A failed save answers an error even
  // though the refresh succeeded, so the command does not go on with tokens that were not kept.
  vault.put(account.email, base::json::to_text(*fresh));
  if (auto saved = vault.try_save(); !saved) {
    return std::unexpected(
        fmt::format("could not save refreshed sign-in credentials: {}", saved.error()));
  }
  return MailCredential{MailCredential::OAuth{login, fresh->access_token}};
}

}  // namespace mail
