/*
 * Picks the credential a verification signs in with. A password account uses the entered password,
 * which must not be empty. Any other account uses the access token stored in the vault under the
 * account's email, which must parse as OAuth tokens and be non-empty. Each failure comes back as a
 * message for the user.
 */
#include "validate/verification_credential.hpp"

#include "base/json.hpp"
#include "identity/secret_vault.hpp"
#include "smtp/credential_resolver.hpp"

namespace mail::validate {

std::expected<MailCredential, std::string> verification_credential(
    const StoredConfig& config, const std::optional<std::filesystem::path>& vault_root) {
  const std::string login = account_login(config);
  if (config.auth == AccountAuth::Password) {
    if (config.password.empty()) {
      return std::unexpected(std::string("enter a password to verify the account"));
    }
    return MailCredential{MailCredential::Password{login, config.password}};
  }
  // A given root opens that root's vault; none opens the default one.
  const auto vault = vault_root ? zelk_identity::SecretVault::open_in(*vault_root)
                                : zelk_identity::SecretVault::open();
  const auto stored = vault.get(config.email);
  if (!stored) return std::unexpected(std::string("sign in first — no OAuth token stored yet"));
  const auto tokens = base::json::from_text<OAuthTokens>(stored->text);
  if (!tokens) return std::unexpected(std::string("stored credential is not an OAuth token"));
  if (tokens->access_token.empty()) {
    return std::unexpected(std::string("stored OAuth token is empty; sign in again"));
  }
  return MailCredential{MailCredential::OAuth{login, tokens->access_token}};
}

}  // namespace mail::validate
