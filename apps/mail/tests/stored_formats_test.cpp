/*
 * Checks how StoredAccount and OAuthTokens records turn into JSON text and back through
 * base::json::to_text and from_text. Account records are written with a fixed key order and no
 * password. When read, the password comes back empty, auth and collapsed take defaults when
 * absent, and undeclared keys are skipped. Out-of-range ports, duplicate keys, nulls, wrong types
 * and trailing text are refused with an error that names the field. Token records write every key;
 * when read, every key but access_token may be left out.
 */
#include <gtest/gtest.h>

#include "stored_formats/stored_formats.hpp"

namespace {

using mail::AccountAuth;
using mail::OAuthTokens;
using mail::StoredAccount;
using mail::StoredConfig;

// Differs from the defaults in the SMTP port, SMTP TLS and auth, while the IMAP port and TLS keep
// theirs (993, true); it also sets a password so the writing test can show the password is
// dropped.
StoredConfig sample_config() {
  StoredConfig c;
  c.display_name = "Ada";
  c.email = "ada@example.org";
  c.imap_host = "imap.example.org";
  c.smtp_host = "smtp.example.org";
  c.smtp_port = 587;
  c.smtp_tls = false;
  c.username = "ada";
  c.auth = AccountAuth::OAuth;
  c.password = "hunter2";
  return c;
}

// The exact text written for sample_config with collapsed set. Keys follow the declared order,
// collapsed comes last, and there is no password key.
constexpr const char* kFullRecord =
    R"({"display_name":"Ada","email":"ada@example.org","imap_host":"imap.example.org",)"
    R"("imap_port":993,"imap_tls":true,"smtp_host":"smtp.example.org","smtp_port":587,)"
    R"("smtp_tls":false,"username":"ada","auth":"OAuth","collapsed":true})";

TEST(StoredConfig, DefaultIsANewAccountForm) {
  const StoredConfig c;
  EXPECT_EQ(c.imap_port, 993);
  EXPECT_EQ(c.smtp_port, 465);
  EXPECT_TRUE(c.imap_tls);
  EXPECT_TRUE(c.smtp_tls);
  EXPECT_EQ(c.auth, AccountAuth::Password);
  EXPECT_TRUE(c.display_name.empty() && c.email.empty() && c.imap_host.empty() &&
              c.smtp_host.empty() && c.username.empty() && c.password.empty());
}

TEST(StoredAccount, WritesKeysInOrderWithoutThePassword) {
  // StoredAccount is built from a config and the collapsed flag.
  const std::string text = base::json::to_text(StoredAccount{sample_config(), true});
  EXPECT_EQ(text, kFullRecord);
  // The password is checked twice: neither its value nor the key name may appear anywhere in the
  // text.
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("password"), std::string::npos);
  // A default record still writes every key, with empty strings, the default ports and auth
  // written as the string "Password".
  EXPECT_EQ(base::json::to_text(StoredAccount{}),
            R"({"display_name":"","email":"","imap_host":"","imap_port":993,"imap_tls":true,)"
            R"("smtp_host":"","smtp_port":465,"smtp_tls":true,"username":"","auth":"Password",)"
            R"("collapsed":false})");
}

TEST(StoredAccount, ReadsBackWithAnEmptyPassword) {
  auto read = base::json::from_text<StoredAccount>(kFullRecord);
  ASSERT_TRUE(read) << read.error();
  StoredConfig expected = sample_config();
  // The record carries no password, so the only difference from sample_config is the cleared
  // password.
  expected.password.clear();
  EXPECT_EQ(read->config, expected);
  EXPECT_TRUE(read->collapsed);
}

TEST(StoredAccount, ReadsDefaultsAndSkipsUndeclaredKeys) {
  struct Case {
    const char* name;
    const char* text;
    AccountAuth auth;
    bool collapsed;
  };
  // The first case omits auth and collapsed, which read as Password and false. The second case
  // puts a password key first and a nested undeclared value last; both are skipped. Its ports 0
  // and 65535 show that both ends of the 16-bit range are accepted.
  const Case cases[] = {
      {"no auth, no collapsed",
       R"({"display_name":"","email":"","imap_host":"h","imap_port":143,"imap_tls":false,)"
       R"("smtp_host":"s","smtp_port":25,"smtp_tls":false,"username":""})",
       AccountAuth::Password, false},
      {"a password key is skipped, never read",
       R"({"password":"leak","display_name":"","email":"","imap_host":"h","imap_port":0,)"
       R"("imap_tls":true,"smtp_host":"s","smtp_port":65535,"smtp_tls":true,"username":"",)"
       R"("auth":"Password","collapsed":false,"future":{"x":[1]}})",
       AccountAuth::Password, false},
  };
  for (const Case& c : cases) {
    auto read = base::json::from_text<StoredAccount>(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(read->config.auth, c.auth) << c.name;
    EXPECT_EQ(read->collapsed, c.collapsed) << c.name;
    // The password stays empty even when the text holds a password key.
    EXPECT_TRUE(read->config.password.empty()) << c.name;
  }
}

// Replaces the first occurrence of `from` in the full record.
std::string edited(std::string_view from, std::string_view to) {
  std::string text = kFullRecord;
  const auto at = text.find(from);
  // A pattern that is not found is reported against the calling test, so a mistyped case shows up
  // as a failure.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(StoredAccount, RefusesMalformedValues) {
  struct Case {
    const char* name;
    std::string text;
    const char* error_part;
  };
  // Each error_part is a fragment the error must contain. The "trailing text" case uses an empty
  // fragment, which matches any message, so it only checks the refusal. "duplicated key" turns
  // `"email"` into `"email":"x","email"`, which gives two email keys. Ports must be whole,
  // non-negative JSON numbers up to 65535; auth must be a bare string naming a known value; TLS
  // switches must be booleans.
  const Case cases[] = {
      {"port 65536", edited(R"("imap_port":993)", R"("imap_port":65536)"), "`imap_port`"},
      {"port 70000", edited(R"("imap_port":993)", R"("imap_port":70000)"), "`imap_port`"},
      {"port -1", edited(R"("smtp_port":587)", R"("smtp_port":-1)"), "`smtp_port`"},
      {"port 1.0", edited(R"("smtp_port":587)", R"("smtp_port":1.0)"), "`smtp_port`"},
      {"port as a string", edited(R"("imap_port":993)", R"("imap_port":"993")"), "`imap_port`"},
      {"duplicated key", edited(R"("email")", R"("email":"x","email")"), "duplicate field `email`"},
      {"trailing text", std::string(kFullRecord) + " {}", ""},
      {"missing required key", edited(R"("username":"ada",)", ""), "missing field `username`"},
      {"unknown auth", edited(R"("OAuth")", R"("Token")"), "`auth`"},
      {"auth in object form", edited(R"("OAuth")", R"({"OAuth":null})"), "`auth`"},
      {"null auth", edited(R"("OAuth")", "null"), "`auth`"},
      {"null collapsed", edited(R"("collapsed":true)", R"("collapsed":null)"), "`collapsed`"},
      {"null host", edited(R"("imap_host":"imap.example.org")", R"("imap_host":null)"),
       "`imap_host`"},
      {"switch as a number", edited(R"("imap_tls":true)", R"("imap_tls":1)"), "`imap_tls`"},
      {"not an object", "null", "expected an object"},
  };
  for (const Case& c : cases) {
    auto read = base::json::from_text<StoredAccount>(c.text);
    ASSERT_FALSE(read) << c.name;
    EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.name << ": " << read.error();
  }
}

TEST(OAuthTokens, WritesEveryKeyInOrder) {
  // The braces fill access token, refresh token, lifetime and obtained_at in that order, as the
  // written key order shows.
  EXPECT_EQ(
      base::json::to_text(OAuthTokens{"at", "rt", 3599, 1700000000}),
      R"({"access_token":"at","refresh_token":"rt","expires_in":3599,"obtained_at":1700000000})");
  // Empty strings and zeros are still written and are not left out.
  EXPECT_EQ(base::json::to_text(OAuthTokens{"at", "", 0, 0}),
            R"({"access_token":"at","refresh_token":"","expires_in":0,"obtained_at":0})");
}

TEST(OAuthTokens, ReadsTextWithDefaults) {
  struct Case {
    const char* name;
    const char* text;
    OAuthTokens expected;
  };
  // Absent keys read as an empty refresh token and zeros. The second case shows that
  // 18446744073709551615, the largest 64-bit unsigned value, is accepted for obtained_at, that the
  // undeclared scope key is skipped, and that a leading space and a trailing newline are allowed.
  const Case cases[] = {
      {"access token alone counts as expired", R"({"access_token":"at"})", {"at", "", 0, 0}},
      {"undeclared keys skipped, surrounding white space allowed",
       " {\"scope\":\"mail\",\"obtained_at\":18446744073709551615,\"access_token\":\"a\"}\n",
       {"a", "", 0, 18446744073709551615ull}},
  };
  for (const Case& c : cases) {
    auto read = base::json::from_text<OAuthTokens>(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

TEST(OAuthTokens, RefusesMalformedText) {
  struct Case {
    const char* name;
    const char* text;
  };
  // "lifetime past 64 bits" is one above the largest 64-bit unsigned value. The last two cases are
  // valid JSON values, or bare text, that are not objects.
  const Case cases[] = {
      {"no access token", R"({"refresh_token":"r"})"},
      {"duplicated key", R"({"access_token":"a","access_token":"b"})"},
      {"negative lifetime", R"({"access_token":"a","expires_in":-1})"},
      {"fractional lifetime", R"({"access_token":"a","expires_in":1.0})"},
      {"lifetime past 64 bits", R"({"access_token":"a","expires_in":18446744073709551616})"},
      {"token as a number", R"({"access_token":5})"},
      {"null refresh token", R"({"access_token":"a","refresh_token":null})"},
      {"null lifetime", R"({"access_token":"a","expires_in":null})"},
      {"trailing text", R"({"access_token":"a"} x)"},
      {"a second object", R"({"access_token":"a"}{})"},
      {"a bare password", "hunter2"},
      {"a JSON string", R"("hunter2")"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(base::json::from_text<OAuthTokens>(c.text)) << c.name;
  }
}

}  // namespace
