#pragma once
// An account's settings as the program holds them (`StoredConfig`), the JSON value of its record
// in the identity store (`StoredAccount`) and the OAuth token record kept as JSON text in the
// vault (`OAuthTokens`). The password lives in memory only: no JSON form carries it.
//
// JSON goes through base::json: base::json::write(StoredAccount{...}) gives the record value,
// base::json::read<StoredAccount>(value) reads one back; base::json::to_text / from_text do the
// same for OAuthTokens and the vault's text.
#include <cstdint>
#include <string>

#include "base/json.hpp"

namespace mail {

enum class AccountAuth : std::uint8_t { Password, OAuth };

// The settings of one account. A default-constructed value is a new account's form: empty texts,
// IMAP 993 and SMTP 465, both with TLS, password sign-in.
struct StoredConfig {
  std::string display_name;
  std::string email;  // also the vault key of the account's OAuth tokens
  std::string imap_host;
  std::uint16_t imap_port = 993;
  bool imap_tls = true;
  std::string smtp_host;
  std::uint16_t smtp_port = 465;
  bool smtp_tls = true;
  std::string username;  // empty means the e-mail address
  AccountAuth auth = AccountAuth::Password;
  std::string password;  // memory only; filled from and saved to the vault under the account id

  bool operator==(const StoredConfig&) const = default;
};

// The record value: every setting but the password, then whether the sidebar folds the account.
struct StoredAccount {
  StoredConfig config;  // config.password is ignored when writing and empty after reading
  bool collapsed = false;

  bool operator==(const StoredAccount&) const = default;
};

struct OAuthTokens {
  std::string access_token;
  std::string refresh_token;      // empty means none
  std::uint64_t expires_in = 0;   // seconds; 0 counts as expired
  std::uint64_t obtained_at = 0;  // Unix seconds

  bool operator==(const OAuthTokens&) const = default;
};

}  // namespace mail

template <>
struct base::json::Codec<mail::AccountAuth> {
  static Value write(mail::AccountAuth auth);
  static std::expected<mail::AccountAuth, std::string> read(const Value& v);
};

template <>
struct base::json::Codec<mail::StoredAccount> {
  static Value write(const mail::StoredAccount& account);
  static std::expected<mail::StoredAccount, std::string> read(const Value& v);
};

template <>
struct base::json::Codec<mail::OAuthTokens> {
  static Value write(const mail::OAuthTokens& tokens);
  static std::expected<mail::OAuthTokens, std::string> read(const Value& v);
};
