// Connection error texts, the envelope address check, the URL host rule and the envelope built
// from a draft.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "identity/secret_vault.hpp"
#include "mail_connection/connection_failure.hpp"
#include "oauth/token_time.hpp"
#include "smtp/credential_resolver.hpp"
#include "smtp/mail_address.hpp"
#include "smtp/smtp_envelope.hpp"
#include "smtp/smtp_url_host.hpp"
#include "support/temp_dir.hpp"

namespace mail::smtp {
namespace {

TEST(FriendlyConnectionError, PicksTheFirstMatchingGroup) {
  const std::string auth = "authentication failed — check the username and password";
  const std::string tls = "TLS/certificate error — the server's certificate wasn't trusted";
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"smtp 535", "Authentication failed: 535", auth},
      {"imap response code in capitals", "NO [AUTHENTICATIONFAILED] Invalid", auth},
      {"auth with rejected", "AUTH mechanism rejected", auth},
      {"auth wins over tls", "TLS auth failed", auth},
      {"certificate", "SSL certificate problem: unable to get local issuer certificate", tls},
      {"starttls missing", "STARTTLS not supported.", tls},
      {"refused", "Failed to connect to localhost port 25: Connection refused",
       "connection refused — check the host and port"},
      {"timeout", "Operation timed out after 2001 milliseconds",
       "connection timed out — the server didn't respond"},
      {"lookup", "Could not resolve host: nowhere.invalid",
       "host not found — check the server address"},
      {"unreachable", "Network is unreachable", "network unreachable — check your connection"},
      {"no match keeps the text unchanged", "Weird Server Said No",
       "connection failed: Weird Server Said No"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(friendly_connection_error(c.input), c.expected) << c.name;
  }
}

TEST(CheckMailAddress, AcceptsDotAtomsAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string input;
    bool valid;
  } cases[] = {
      {"plain", "ann@example.org", true},
      {"plus and dots", "ann.lee+tag@mail.example.org", true},
      {"utf-8 user", "zoë@example.org", true},
      {"address literal", "ann@[127.0.0.1]", true},
      {"no at", "ann.example.org", false},
      {"empty user", "@example.org", false},
      {"empty domain", "ann@", false},
      {"space", "ann lee@example.org", false},
      {"line break", "ann@example.org\r\nRCPT TO:<eve@x.org>", false},
      {"angle bracket", "ann>@example.org", false},
      {"double dot", "ann..lee@example.org", false},
      {"domain with underscore", "ann@exa_mple.org", false},
      {"control", std::string("ann\x01@example.org"), false},
      {"quoted user", "\"ann lee\"@example.org", false},
      {"user too long", std::string(65, 'a') + "@example.org", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_mail_address(c.input).has_value(), c.valid) << c.name;
  }
}

TEST(SmtpUrlHost, OnlyNamesAndAddressesReachTheUrl) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> expected;
  } cases[] = {
      {"host name", "smtp.example.org", "smtp.example.org"},
      {"single label", "localhost", "localhost"},
      {"inner hyphen and digits", "mx-1.example.org", "mx-1.example.org"},
      {"IPv4 address", "192.0.2.7", "192.0.2.7"},
      {"IPv6 address gets brackets", "2001:db8::1", "[2001:db8::1]"},
      {"port", "smtp.example.org:25", std::nullopt},
      {"path", "localhost/evil", std::nullopt},
      {"user info", "user@smtp.example.org", std::nullopt},
      {"bracketed IPv6", "[2001:db8::1]", std::nullopt},
      {"empty", "", std::nullopt},
      {"empty label", "smtp..example.org", std::nullopt},
      {"leading hyphen", "-smtp.example.org", std::nullopt},
      {"trailing hyphen in a label", "smtp-.example.org", std::nullopt},
      {"label of 64", std::string(64, 'a') + ".org", std::nullopt},
      {"label of 63", std::string(63, 'a') + ".org", std::string(63, 'a') + ".org"},
      {"253 in all", std::string(250, 'a').insert(63, ".").insert(127, ".").insert(191, "."),
       std::string(250, 'a').insert(63, ".").insert(127, ".").insert(191, ".")},
      {"longer than 253", std::string(251, 'a').insert(63, ".").insert(127, ".").insert(191, "."),
       std::nullopt},
      {"line break", "smtp.example.org\r\nX", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(smtp_url_host(c.input), c.expected) << c.name;
  }
}

TEST(SmtpDeliver, EnvelopeHoldsEveryRecipientOrRefusesTheSend) {
  StoredConfig account;
  account.email = "  me@example.org ";
  struct Case {
    const char* name;
    std::string email;
    std::string to, cc, bcc;
    std::expected<SmtpEnvelope, std::string> expected;
  } cases[] = {
      {"to, cc, bcc in order", "me@example.org", "Ann <ann@x.org>; bob@y.org", "cat@z.org",
       "\"Hidden\" <dan@w.org>",
       SmtpEnvelope{"me@example.org", {"ann@x.org", "bob@y.org", "cat@z.org", "dan@w.org"}}},
      {"bcc only", "me@example.org", "", "", "dan@w.org",
       SmtpEnvelope{"me@example.org", {"dan@w.org"}}},
      {"one invalid refuses all", "me@example.org", "ann@x.org, not-an-address", "bad two", "",
       std::unexpected(std::string("invalid recipient address: not-an-address"))},
      {"every one invalid", "me@example.org", "nobody", "", "",
       std::unexpected(std::string("invalid recipient address: nobody"))},
      {"line break shown escaped", "me@example.org", "<ann@x.org\r\nRCPT TO:eve@x.org>", "", "",
       std::unexpected(std::string("invalid recipient address: ann@x.org\\r\\nRCPT TO:eve@x.org"))},
      {"nobody at all", "me@example.org", " ; , ", "", "",
       std::unexpected(std::string("no valid recipients"))},
      {"invalid sender", "me", "ann@x.org", "", "",
       std::unexpected(std::string("invalid From address: missing domain or user"))},
  };
  for (const auto& c : cases) {
    account.email = "  " + c.email + " ";
    DraftData draft;
    draft.to = c.to;
    draft.cc = c.cc;
    draft.bcc = c.bcc;
    EXPECT_EQ(smtp_deliver(account, draft), c.expected) << c.name;
  }
}

CredentialSources in_vault(const test_support::TempDir& root) {
  CredentialSources sources;
  sources.vault_root = root.path();
  return sources;
}

// Every case here ends before any network activity: the token endpoint is never reached.
TEST(ResolveCredential, PasswordsAndStoredTokens) {
  test_support::TempDir root;
  test_support::ScopedEnv google("ZELK_MAIL_GOOGLE_CLIENT_ID", nullptr);
  const std::uint64_t now = oauth::unix_seconds();
  const auto tokens = [&](std::uint64_t expires_in, std::string refresh) {
    return base::json::to_text(OAuthTokens{"live-token", std::move(refresh), expires_in, now});
  };
  struct Case {
    const char* name;
    AccountAuth auth;
    std::string email;
    std::string username;
    std::string password;
    std::optional<std::string> vault_text;
    std::expected<MailCredential, std::string> expected;
  } cases[] = {
      {"password", AccountAuth::Password, "me@example.org", "me-login", "pw", std::nullopt,
       MailCredential{MailCredential::Password{"me-login", "pw"}}},
      {"blank username logs in with the address", AccountAuth::Password, "me@example.org", "   ",
       "pw", std::nullopt, MailCredential{MailCredential::Password{"me@example.org", "pw"}}},
      {"empty password", AccountAuth::Password, "me@example.org", "", "", std::nullopt,
       std::unexpected(std::string("no password set for this account"))},
      {"no token stored", AccountAuth::OAuth, "me@example.org", "", "", std::nullopt,
       std::unexpected(std::string("not signed in (no OAuth token in vault)"))},
      {"stored text is not a token", AccountAuth::OAuth, "me@example.org", "", "",
       "{\"refresh_token\":\"r\"}",
       std::unexpected(std::string("stored credential is not an OAuth token"))},
      {"90 seconds left is still valid", AccountAuth::OAuth, "me@example.org", "", "",
       tokens(90, "r"), MailCredential{MailCredential::OAuth{"me@example.org", "live-token"}}},
      {"30 seconds left needs a refresh, unknown provider", AccountAuth::OAuth, "me@example.org",
       "", "", tokens(30, "r"),
       std::unexpected(std::string("cannot refresh: unknown OAuth provider"))},
      {"address without @", AccountAuth::OAuth, "me", "", "", tokens(0, "r"),
       std::unexpected(std::string("cannot refresh: unknown OAuth provider"))},
      {"no client id", AccountAuth::OAuth, "me@gmail.com", "", "", tokens(0, "r"),
       std::unexpected(std::string("set ZELK_MAIL_GOOGLE_CLIENT_ID to refresh the token"))},
  };
  for (const auto& c : cases) {
    StoredConfig account;
    account.auth = c.auth;
    account.email = c.email;
    account.username = c.username;
    account.password = c.password;
    auto vault = zelk_identity::SecretVault::open_in(root.path());
    vault.remove(c.email);
    if (c.vault_text) vault.put(c.email, *c.vault_text);
    ASSERT_TRUE(vault.try_save().has_value()) << c.name;
    EXPECT_EQ(resolve_credential(account, in_vault(root)), c.expected) << c.name;
  }
}

TEST(ResolveCredential, ExpiredWithoutRefreshTokenAsksForSignIn) {
  test_support::TempDir root;
  test_support::ScopedEnv id("ZELK_MAIL_MICROSOFT_CLIENT_ID", "client-1");
  auto vault = zelk_identity::SecretVault::open_in(root.path());
  vault.put("me@outlook.com", base::json::to_text(OAuthTokens{"old", "", 0, 0}));
  ASSERT_TRUE(vault.try_save().has_value());
  StoredConfig account;
  account.auth = AccountAuth::OAuth;
  account.email = "me@outlook.com";
  EXPECT_EQ(
      resolve_credential(account, in_vault(root)),
      std::unexpected(std::string("access token expired and no refresh token; sign in again")));
}

}  // namespace
}  // namespace mail::smtp
