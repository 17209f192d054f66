// The failure kinds of a transfer, the envelope address check, the URL host rule and the envelope
// built from a draft.
#include <gnutls/gnutls.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "identity/secret_vault.hpp"
#include "oauth/token_time.hpp"
#include "smtp/credential_resolver.hpp"
#include "smtp/mail_address.hpp"
#include "smtp/server_reply.hpp"
#include "smtp/smtp_envelope.hpp"
#include "smtp/smtp_failure.hpp"
#include "smtp/smtp_url_host.hpp"
#include "support/temp_dir.hpp"

namespace mail::smtp {
namespace {

// libcurl's result code, the last reply code, the connect's system error and the chain's status
// name the kind; libcurl's words never do, but for GnuTLS's description of a failed handshake.
TEST(SmtpFailureKind, ReadsTheValuesLibcurlReports) {
  // The handshake cases are built from GnuTLS's own alert name and error strings behind this
  // prefix, so the expected text follows what the linked GnuTLS prints rather than a copy of it.
  const std::string handshake = "gnutls_handshake() failed: ";
  // Each outcome is given in the order the cases use: result code, last reply code, connect errno,
  // chain status, then libcurl's text.
  struct Case {
    const char* name;
    CurlOutcome outcome;
    FailureKind expected;
  } cases[] = {
      {"refused connect",
       {CURLE_COULDNT_CONNECT, 0, ECONNREFUSED, 0, "Couldn't connect to server"},
       FailureKind::Refused},
      {"connect timed out", {CURLE_COULDNT_CONNECT, 0, ETIMEDOUT, 0, ""}, FailureKind::TimedOut},
      {"no route", {CURLE_COULDNT_CONNECT, 0, EHOSTUNREACH, 0, ""}, FailureKind::Unreachable},
      {"stalled reply",
       {CURLE_OPERATION_TIMEDOUT, 354, 0, 0, "Operation too slow"},
       FailureKind::TimedOut},
      {"closed after 354",
       {CURLE_RECV_ERROR, 354, 0, 0, "response reading failed (errno: 11)"},
       FailureKind::ConnectionLost},
      {"killed mid-DATA",
       {CURLE_SEND_ERROR, 354, 0, 0,
        "GnuTLS send error (-110): The TLS connection was non-properly terminated."},
       FailureKind::ConnectionLost},
      {"STARTTLS not offered",
       {CURLE_USE_SSL_FAILED, 250, 0, 0, "STARTTLS not supported."},
       FailureKind::StartTlsNotOffered},
      {"STARTTLS refused",
       {CURLE_USE_SSL_FAILED, 454, 0, 0, "STARTTLS denied, code 454"},
       FailureKind::StartTlsRefused},
      {"login denied",
       {CURLE_LOGIN_DENIED, 535, 0, 0, "Login denied"},
       FailureKind::Authentication},
      {"chain not trusted",
       {CURLE_PEER_FAILED_VERIFICATION, 0, 0, 0x42, ""},
       FailureKind::Certificate},
      {"trusted chain, other name",
       {CURLE_PEER_FAILED_VERIFICATION, 0, 0, 0, ""},
       FailureKind::HostNameMismatch},
      {"recipient refused",
       {CURLE_SEND_ERROR, 550, 0, 0, "RCPT failed: 550"},
       FailureKind::ServerRefused},
      {"host lookup", {CURLE_COULDNT_RESOLVE_HOST, 0, 0, 0, ""}, FailureKind::HostNotFound},
  };
  // The same result code leads to different kinds by the other fields. CURLE_SEND_ERROR gives
  // ConnectionLost after 354 but ServerRefused after 550. CURLE_USE_SSL_FAILED gives
  // StartTlsNotOffered after 250 and StartTlsRefused after 454. A chain status of 0x42 gives
  // Certificate while 0 gives HostNameMismatch.
  for (const auto& c : cases) EXPECT_EQ(smtp_failure_kind(c.outcome), c.expected) << c.name;

  // The text is a std::string because each one is joined at run time from the prefix and a GnuTLS
  // string.
  struct HandshakeCase {
    const char* name;
    std::string text;
    FailureKind expected;
  } handshakes[] = {
      {"protocol_version alert", handshake + gnutls_alert_get_name(GNUTLS_A_PROTOCOL_VERSION),
       FailureKind::TlsVersion},
      {"old version in the hello", handshake + gnutls_strerror(GNUTLS_E_UNSUPPORTED_VERSION_PACKET),
       FailureKind::TlsVersion},
      {"closed mid-handshake", handshake + gnutls_strerror(GNUTLS_E_PREMATURE_TERMINATION),
       FailureKind::ConnectionLost},
      {"no common cipher", handshake + gnutls_strerror(GNUTLS_E_NO_CIPHER_SUITES),
       FailureKind::TlsHandshake},
  };
  // All of these share CURLE_SSL_CONNECT_ERROR with no reply, errno or chain status, so only the
  // words after the prefix can tell TlsVersion, ConnectionLost and TlsHandshake apart.
  for (const auto& c : handshakes) {
    EXPECT_EQ(smtp_failure_kind({CURLE_SSL_CONNECT_ERROR, 0, 0, 0, c.text}), c.expected) << c.name;
  }
}

// A refusal is said in the server's words: the last reply's lines joined, enhanced status codes
// dropped, control characters removed, cut to a length, and only for the reply that ended it.
TEST(ServerReplyWords, KeepTheLastReplyFitToShow) {
  // Each case lists the raw reply lines as received, CRLF included, and the text expected for the
  // given last code.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    long code;  // the reply libcurl reports as the last
    std::string shown;
  } cases[] = {
      {"one line", {"250 OK\r\n", "552 5.3.4 Message too big\r\n"}, 552, "Message too big"},
      {"continued",
       {"552-5.3.4 Message size\r\n", "552 5.3.4 exceeds the limit\r\n"},
       552,
       "Message size exceeds the limit"},
      {"control characters", {"550 no\x1b[2J such\x07 user\r\n"}, 550, "no[2J such user"},
      {"code only", {"554\r\n"}, 554, ""},
      {"another reply's code", {"250 OK\r\n"}, 552, ""},
      {"the goodbye after it", {"550 5.1.1 no such user\r\n", "221 bye\r\n"}, 550, "no such user"},
      {"not a reply", {"hello\r\n"}, 0, ""},
      {"a bare version-like word stays",
       {"550 1.2 is not a status\r\n"},
       550,
       "1.2 is not a status"},
      {"long", {"552 " + std::string(5000, 'y') + "\r\n"}, 552, std::string(200, 'y')},
  };
  for (const Case& c : cases) {
    ServerReply reply;
    // Each line goes in as its own call, with an item size of 1 and the line's byte count, into
    // one ServerReply per case, so no case sees another's lines.
    for (std::string line : c.lines) keep_server_reply(line.data(), 1, line.size(), &reply);
    // For example, "552-5.3.4 Message size" and "552 5.3.4 exceeds the limit" are joined with one
    // space and lose 5.3.4, giving "Message size exceeds the limit". A 221 after the 550 is
    // ignored. A code that matches no kept reply, as 552 against only "250 OK", shows nothing.
    // Five thousand y's are cut to 200.
    EXPECT_EQ(shown_reply_words(reply, c.code), c.shown) << c.name;
  }
}

// The cases accept an address literal in brackets and UTF-8 in the user part. They refuse a quoted
// user part, a doubled dot, an underscore in the domain and a 65-byte user part.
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
    // Only whether a value came back is compared; the error text of a refusal is not checked here.
    EXPECT_EQ(check_mail_address(c.input).has_value(), c.valid) << c.name;
  }
}

// Labels are limited to 63 bytes and names to 253 in all. An IPv6 address is bracketed on the way
// out, but one already in brackets is refused, as is anything with a port, path or user part.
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
  // In the 253 case, three dots are inserted into 250 a's at 63, 127 and 191, giving labels of 63,
  // 63, 63 and 61 and 253 bytes in total. The 251 case differs only by a last label of 62, making
  // 254 bytes, so the total alone refuses it.
  for (const auto& c : cases) {
    EXPECT_EQ(smtp_url_host(c.input), c.expected) << c.name;
  }
}

// Recipients come from to, cc and bcc in that order, split on both ';' and ','. Display names,
// quotes and angle brackets are dropped. The first invalid one refuses the whole send and is named
// in the error, as not-an-address is, while "bad two" in cc is not.
TEST(SmtpDeliver, EnvelopeHoldsEveryRecipientOrRefusesTheSend) {
  StoredConfig account;
  // Overwritten by every case; the padding spaces there show the sender is trimmed before it
  // enters the envelope.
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
    // A fresh draft per case keeps recipients from one case out of the next.
    DraftData draft;
    draft.to = c.to;
    draft.cc = c.cc;
    draft.bcc = c.bcc;
    // The line-break case expects CR and LF shown as backslash escapes in the error, with the
    // angle brackets gone.
    EXPECT_EQ(smtp_deliver(account, draft), c.expected) << c.name;
  }
}

// Only vault_root is set; every other source keeps its default, so lookups go to the test's own
// vault directory.
CredentialSources in_vault(const test_support::TempDir& root) {
  CredentialSources sources;
  sources.vault_root = root.path();
  return sources;
}

// Every case here ends before any network activity: the token endpoint is never reached.
TEST(ResolveCredential, PasswordsAndStoredTokens) {
  test_support::TempDir root;
  // The "no client id" case expects the Google variable to be absent, and this holds it at nullptr
  // for the whole test.
  test_support::ScopedEnv google("ZELK_MAIL_GOOGLE_CLIENT_ID", nullptr);
  // Tokens are stamped as obtained now, so each case's expires_in is the time it has left when
  // resolved.
  const std::uint64_t now = oauth::unix_seconds();
  // The token is serialised as JSON text, the form the vault stores and resolve_credential is
  // expected to read.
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
  // The 90-second token is used as it is, but the 30-second one already needs a refresh, so the
  // margin lies between 30 and 90 seconds. The refresh provider follows the address: example.org
  // and an address without '@' give "unknown OAuth provider", while gmail.com asks for the Google
  // client id.
  for (const auto& c : cases) {
    StoredConfig account;
    account.auth = c.auth;
    account.email = c.email;
    account.username = c.username;
    account.password = c.password;
    // The vault is reopened per case, and this case's entry is removed first, so a token stored by
    // an earlier case cannot answer for this one.
    auto vault = zelk_identity::SecretVault::open_in(root.path());
    vault.remove(c.email);
    if (c.vault_text) vault.put(c.email, *c.vault_text);
    // The saved state is what resolve_credential is expected to read, so a failed save would test
    // nothing and stops the case.
    ASSERT_TRUE(vault.try_save().has_value()) << c.name;
    EXPECT_EQ(resolve_credential(account, in_vault(root)), c.expected) << c.name;
  }
}

// The Microsoft client id is set, so the sign-in error here can only come from the empty refresh
// token. The token has expires_in 0, obtained at 0, so it is long expired.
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
