// Delivery against aiosmtpd on loopback with the per-run test CA: the TLS modes, the
// authentication mechanisms, refusals before any credential is sent, and the exact bytes and
// envelope the server received.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/json.hpp"
#include "draft_attachments/attachment_content.hpp"
#include "identity/secret_vault.hpp"
#include "oauth/token_time.hpp"
#include "outgoing/outgoing_message.hpp"
#include "smtp/credential_resolver.hpp"
#include "smtp/smtp_transport.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace mail::smtp {
namespace {

namespace fs = std::filesystem;
using test_support::ServerProcess;
using test_support::TempDir;

// This is the single sentence expected for both a wrong password and a wrong token.
const std::string kAuthText = "authentication failed — check the username and password";
// The expected certificate sentence comes from the library's own function, so these tests follow
// its wording.
const std::string kTlsText = connection_failure_text(FailureKind::Certificate);

// A missing file yields an empty string, so the empty auth-log checks hold whether the server
// wrote no log or an empty one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// These options map onto flags of the Python server script. The defaults are STARTTLS with all
// three mechanisms offered.
struct ServerOptions {
  std::string mode = "starttls";
  std::string mechanisms = "PLAIN,LOGIN,XOAUTH2";
  bool rogue_certificate = false;
  bool stall_data = false;
};

// One aiosmtpd process with its own record folder.
class SmtpServer {
 public:
  // The user, password and token passed here match the defaults of `password()` and `token()`.
  // With `rogue_certificate` set, the server presents a certificate and key that the test CA did
  // not issue.
  explicit SmtpServer(const ServerOptions& options) {
    const auto& certs = test_support::test_certificates();
    const fs::path script = test_support::source_dir() / "tests/servers/smtp_server.py";
    std::vector<std::string> argv{
        "/usr/bin/python3",
        script.string(),
        "--mode",
        options.mode,
        "--dir",
        records_.path().string(),
        "--cert",
        (options.rogue_certificate ? certs.rogue_cert : certs.server_cert).string(),
        "--key",
        (options.rogue_certificate ? certs.rogue_key : certs.server_key).string(),
        "--mechanisms",
        options.mechanisms,
        "--user",
        "alice",
        "--password",
        "secret",
        "--token",
        "tok-123",
        "--lifetime",
        "120"};
    if (options.stall_data) argv.push_back("--stall-data");
    process_ = std::make_unique<ServerProcess>(std::move(argv));
  }

  std::uint16_t port() const { return static_cast<std::uint16_t>(process_->port()); }
  std::string auth_log() const { return read_file(records_ / "auth.log"); }
  // The server numbers its records from 1, so the presence of `1.json` means at least one message
  // was accepted.
  bool received_anything() const { return fs::exists(records_ / "1.json"); }
  std::string message_bytes(int n) const {
    return read_file(records_ / (std::to_string(n) + ".eml"));
  }
  nlohmann::json envelope(int n) const {
    return nlohmann::json::parse(read_file(records_ / (std::to_string(n) + ".json")));
  }

 private:
  // `records_` is declared before `process_`, so it is constructed before the constructor reads
  // its path and destroyed after the process.
  TempDir records_;
  std::unique_ptr<ServerProcess> process_;
};

// The client trusts only the per-run test CA, not the system store, and maps `localhost` to the
// loopback address.
SmtpTransportSettings test_settings() {
  SmtpTransportSettings settings;
  settings.tls.use_system_trust = false;
  settings.tls.extra_ca_file = test_support::test_certificates().ca_cert;
  settings.tls.host_map.emplace("localhost", "127.0.0.1");
  settings.connect_timeout = std::chrono::seconds(5);
  settings.total_timeout = std::chrono::seconds(20);
  return settings;
}

StoredConfig account_on(std::uint16_t port) {
  StoredConfig account;
  account.email = "alice@example.org";
  // The host is padded with spaces, and deliveries still succeed with it. A host made only of
  // spaces fails as "no SMTP host".
  account.smtp_host = " localhost ";
  account.smtp_port = port;
  return account;
}

MailCredential password(std::string secret = "secret") {
  return {MailCredential::Password{"alice", std::move(secret)}};
}
MailCredential token(std::string access = "tok-123") {
  return {MailCredential::OAuth{"alice", std::move(access)}};
}

DraftData simple_draft() {
  DraftData draft;
  draft.to = "Bob <bob@example.net>";
  draft.subject = "Hello";
  draft.body = "Hi Bob";
  return draft;
}

// The message text is passed to the transport as is and compared byte for byte with what the
// server stored.
const std::string kMessage = "From: alice@example.org\r\nTo: bob@example.net\r\n\r\nHi Bob\r\n";

// The authentication log names the mechanism used. A token credential goes through XOAUTH2 even
// when PLAIN and LOGIN are also offered.
TEST(SmtpDelivery, StartTlsPortAuthenticatesWithEachMechanism) {
  struct Case {
    const char* name;
    std::string offered;
    MailCredential credential;
    std::string auth_log;
  } cases[] = {
      {"PLAIN-only server", "PLAIN", password(), "PLAIN alice\n"},
      {"LOGIN-only server", "LOGIN", password(), "LOGIN alice\n"},
      {"bearer token", "PLAIN,LOGIN,XOAUTH2", token(), "XOAUTH2 alice\n"},
  };
  for (const auto& c : cases) {
    SmtpServer server({.mode = "starttls", .mechanisms = c.offered});
    const auto sent = send_via_smtp(account_on(server.port()), c.credential, kMessage,
                                    simple_draft(), test_settings());
    ASSERT_TRUE(sent.has_value()) << c.name << ": " << sent.error().text;
    EXPECT_EQ(server.auth_log(), c.auth_log) << c.name;
    EXPECT_EQ(server.envelope(1)["login"], "alice") << c.name;
  }
}

// The stored port alone picks the TLS mode; the connection itself is sent to the test server's
// port through the seam, so the standard ports need no privileged listener.
TEST(SmtpDelivery, TlsModeFollowsTheStoredPort) {
  // Stored port 465 and an unset port 0 select implicit TLS; every other port uses STARTTLS.
  // `connect_port` sends the connection itself to the test server.
  struct Case {
    std::uint16_t stored_port;
    const char* server_mode;
  } cases[] = {
      {465, "implicit"}, {0, "implicit"}, {587, "starttls"}, {25, "starttls"}, {2525, "starttls"},
  };
  for (const auto& c : cases) {
    SmtpServer server({.mode = c.server_mode});
    auto settings = test_settings();
    settings.connect_port = server.port();
    const auto sent =
        send_via_smtp(account_on(c.stored_port), password(), kMessage, simple_draft(), settings);
    ASSERT_TRUE(sent.has_value()) << c.stored_port << ": " << sent.error().text;
    EXPECT_EQ(server.message_bytes(1), kMessage) << c.stored_port;
  }
}

TEST(SmtpDelivery, OtherPortsNeverSpeakTlsFromTheFirstByte) {
  // An implicit-TLS server reached on a non-465 port: the client waits for a plain greeting
  // that never comes, and nothing is sent.
  SmtpServer server({.mode = "implicit"});
  auto settings = test_settings();
  // The short limits keep the failed wait for a plain greeting to a few seconds.
  settings.total_timeout = std::chrono::seconds(3);
  settings.connect_timeout = std::chrono::seconds(2);
  const auto sent =
      send_via_smtp(account_on(server.port()), password(), kMessage, simple_draft(), settings);
  ASSERT_FALSE(sent.has_value());
  EXPECT_FALSE(server.received_anything());
  EXPECT_EQ(server.auth_log(), "");
}

// Both refusals happen before AUTH: the authentication log is empty and no message is recorded.
TEST(SmtpDelivery, RefusesBeforeAnyCredentialIsSent) {
  struct Case {
    const char* name;
    ServerOptions server;
    std::string expected;
  } cases[] = {
      {"server without STARTTLS",
       {.mode = "plain"},
       "the server does not offer STARTTLS — nothing was sent without encryption"},
      {"certificate from an unknown CA", {.mode = "starttls", .rogue_certificate = true}, kTlsText},
  };
  for (const auto& c : cases) {
    SmtpServer server(c.server);
    const auto sent = send_via_smtp(account_on(server.port()), password(), kMessage, simple_draft(),
                                    test_settings());
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error().text, c.expected) << c.name;
    EXPECT_EQ(server.auth_log(), "") << c.name;
    EXPECT_FALSE(server.received_anything()) << c.name;
  }
}

TEST(SmtpDelivery, WrongSecretsAreAuthenticationFailures) {
  struct Case {
    const char* name;
    MailCredential credential;
  } cases[] = {
      {"wrong password", password("wrong")},
      {"wrong token", token("stale")},
  };
  for (const auto& c : cases) {
    // The default server offers all mechanisms over STARTTLS, so only the secret is wrong.
    SmtpServer server({});
    const auto sent = send_via_smtp(account_on(server.port()), c.credential, kMessage,
                                    simple_draft(), test_settings());
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error().text, kAuthText) << c.name;
    EXPECT_FALSE(server.received_anything()) << c.name;
  }
}

// In each case the limit that applies (the connect timeout for a missing greeting, the stall
// timeout for a missing reply to the message) is 2 seconds, while the other is larger.
TEST(SmtpDelivery, SilentServersTimeOut) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    ServerOptions server;
    seconds connect_timeout;
    seconds stall_timeout;
  } cases[] = {
      {"no greeting", {.mode = "silent"}, seconds(2), seconds(60)},
      {"no answer to the message",
       {.mode = "starttls", .stall_data = true},
       seconds(5),
       seconds(2)},
  };
  for (const auto& c : cases) {
    SmtpServer server(c.server);
    auto settings = test_settings();
    settings.connect_timeout = c.connect_timeout;
    settings.stall_timeout = c.stall_timeout;
    const auto started = std::chrono::steady_clock::now();
    const auto sent =
        send_via_smtp(account_on(server.port()), password(), kMessage, simple_draft(), settings);
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error().text, "connection timed out — the server didn't respond") << c.name;
    // Within the limit that applies (both are two seconds here), not twice it.
    const auto took = std::chrono::steady_clock::now() - started;
    // Finishing under 3.5 seconds shows the stricter limit ended the attempt, not the sum of both
    // limits.
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << c.name;
  }
}

// A server that fails in one way on purpose (tests/servers/hostile_smtp.py).
std::unique_ptr<ServerProcess> hostile_smtp(const std::string& mode) {
  // The mode string selects which single failure the hostile server acts out.
  const auto& certs = test_support::test_certificates();
  return std::make_unique<ServerProcess>(std::vector<std::string>{
      "/usr/bin/python3", (test_support::source_dir() / "tests/servers/hostile_smtp.py").string(),
      certs.server_cert.string(), certs.server_key.string(), mode, "60"});
}

// Each cause is named where libcurl reports it and reaches the user as its own sentence: a
// dropped or stalled transfer never reads as a certificate problem, and libcurl's own words
// (connect errors, errno values, reply codes glued on) stay in the debug log.
TEST(SmtpDelivery, EachFailureEndsInTheSentenceOfItsKind) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    // `start` is called inside the loop, so each server is launched only for its own case.
    std::function<std::uint16_t()> start;  // the port to deliver to
    FailureKind kind;
    std::string host = "localhost";
    std::uint16_t stored_port = 0;  // when set, the account's port; the server's is connected to
    // A refusal's sentence: the reply code and the server's own words, fit to show.
    std::string refusal = "";
  };
  // These vectors own every server launched by the `start` closures and keep them running until
  // the test ends.
  std::vector<std::unique_ptr<ServerProcess>> hostile;
  std::vector<std::unique_ptr<SmtpServer>> friendly;
  // The closure copies `name` but refers to `hostile` by reference, which is valid because the
  // vector outlives `cases`.
  const auto mode = [&](std::string name) {
    return [&, name]() {
      hostile.push_back(hostile_smtp(name));
      return static_cast<std::uint16_t>(hostile.back()->port());
    };
  };
  const auto aiosmtpd = [&](ServerOptions options) {
    return [&, options]() {
      friendly.push_back(std::make_unique<SmtpServer>(options));
      return friendly.back()->port();
    };
  };
  // A free port with nothing listening gives Refused. The TLS 1.1 case stores `kImplicitTlsPort`
  // so implicit TLS is chosen while the connection still goes to the hostile server. The
  // name-mismatch case reaches the loopback server through a mapped host name that its certificate
  // does not cover.
  const Case cases[] = {
      {"nobody listening", [] { return static_cast<std::uint16_t>(test_support::free_port()); },
       FailureKind::Refused},
      {"no STARTTLS offered", aiosmtpd({.mode = "plain"}), FailureKind::StartTlsNotOffered},
      {"STARTTLS offered, then refused", mode("starttls-refused"), FailureKind::StartTlsRefused},
      {"only TLS 1.1 on the implicit port", mode("tls11-implicit"), FailureKind::TlsVersion,
       "localhost", kImplicitTlsPort},
      {"certificate of an unknown CA", aiosmtpd({.rogue_certificate = true}),
       FailureKind::Certificate},
      {"certificate for another name", aiosmtpd({}), FailureKind::HostNameMismatch, "mail.a.test"},
      {"killed mid-DATA", mode("kill-mid-data"), FailureKind::ConnectionLost},
      {"no answer to the message", aiosmtpd({.stall_data = true}), FailureKind::TimedOut},
      {"answer trickled a byte every 0.5 s", mode("trickle-reply"), FailureKind::TimedOut},
      {"recipient refused", mode("refuse-rcpt"), FailureKind::ServerRefused, "localhost", 0,
       "the server refused the command (reply 550): no such user here"},
      {"message too large", mode("too-large"), FailureKind::ServerRefused, "localhost", 0,
       "the server refused the command (reply 552): Message size exceeds fixed [2Jmaximum "
       "message size"},
      {"message too large, at length", mode("too-large-long"), FailureKind::ServerRefused,
       "localhost", 0, "the server refused the command (reply 552): " + std::string(200, 'x')},
  };
  for (const auto& c : cases) {
    const std::uint16_t port = c.start();
    auto settings = test_settings();
    // The extra host entry lets `mail.a.test` resolve to loopback, where the certificate presented
    // was issued for a different name.
    settings.tls.host_map.emplace("mail.a.test", "127.0.0.1");
    // A 2-second stall limit bounds each command, which is what ends the trickled reply.
    settings.stall_timeout = seconds(2);
    StoredConfig account = account_on(port);
    account.smtp_host = c.host;
    // A case with no stored port connects directly to the server's port. Otherwise the stored port
    // picks the TLS mode and `connect_port` redirects the connection.
    if (c.stored_port != 0) {
      account.smtp_port = c.stored_port;
      settings.connect_port = port;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto sent = send_via_smtp(account, password(), kMessage, simple_draft(), settings);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(sent.has_value()) << c.name;
    const std::string& text = sent.error().text;
    EXPECT_EQ(sent.error().kind, c.kind) << c.name << ": " << text;
    // Refusals are shown with the reply code and the server's text; every other kind uses the
    // fixed sentence for that kind.
    const std::string expected =
        c.kind == FailureKind::ServerRefused ? c.refusal : connection_failure_text(c.kind);
    EXPECT_EQ(text, expected) << c.name;
    const bool about_certificates =
        c.kind == FailureKind::Certificate || c.kind == FailureKind::HostNameMismatch;
    // The word "certificate" appears in the text exactly when the failure is a certificate or
    // host-name mismatch.
    EXPECT_EQ(text.find("certificate") != std::string::npos, about_certificates) << c.name;
    // None of libcurl's raw wording may reach the user-facing sentence.
    for (const char* raw : {"errno", "Couldn't", "server reply", "Failed to connect", "gnutls"})
      EXPECT_EQ(text.find(raw), std::string::npos) << c.name << ": " << text;
    // The stall limit bounds each command whole, a trickled answer included.
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << c.name;
  }
}

// Each of these drafts or hosts is rejected before any connection is made, which the untouched
// server checked at the end confirms. A recipient list with one bad entry fails as a whole and
// names that entry.
TEST(SmtpDelivery, NothingConnectsWhenTheDraftOrHostIsUnusable) {
  struct Case {
    const char* name;
    std::string host;
    std::string to;
    std::string expected;
  } cases[] = {
      {"no host", "   ", "bob@example.net", "no SMTP host"},
      {"host that is not a name", "localhost/evil", "bob@example.net",
       "host not found — check the server address"},
      {"invalid recipient", "localhost", "bob@example.net, bob", "invalid recipient address: bob"},
      {"no recipients", "localhost", "", "no valid recipients"},
  };
  SmtpServer server({});
  for (const auto& c : cases) {
    auto account = account_on(server.port());
    account.smtp_host = c.host;
    DraftData draft = simple_draft();
    draft.to = c.to;
    const auto sent = send_via_smtp(account, password(), kMessage, draft, test_settings());
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error().text, c.expected) << c.name;
  }
  EXPECT_EQ(server.auth_log(), "");
  EXPECT_FALSE(server.received_anything());
}

TEST(SmtpDelivery, ServerReceivesExactlyTheBuiltMessage) {
  test_support::TempDir dir;
  const auto store = zelk_doc::BlobStore::open(dir / "blobs");
  ASSERT_TRUE(store.has_value());
  DraftData draft;
  draft.to = "Bob Stone <bob@example.net>";
  draft.cc = "carol@example.net";
  draft.bcc = "Secret Sam <sam@hidden.example>";
  draft.subject = "Figures — Q3";
  // The lines made only of dots, or starting with dots, would collide with the SMTP end-of-data
  // marker unless they are escaped on the wire and unescaped by the server.
  draft.body = "Hi all,\n.\n..a line starting with dots\n" + std::string(3000, 'x');
  draft.html_body = "<p>Hi all</p>";
  draft.attachments = {
      *retain_attachment_content(*store, std::string("\0\1.\r\n.\r\n", 7), "data.bin")};
  const auto built =
      outgoing::build_outgoing_message(*store, Contact::make("Alice", "alice@example.org"), draft);
  ASSERT_TRUE(built.has_value()) << built.error();

  SmtpServer server({});
  const auto sent =
      send_via_smtp(account_on(server.port()), password(), *built, draft, test_settings());
  ASSERT_TRUE(sent.has_value()) << sent.error().text;
  // Identical bytes show that any escaping done for transfer is fully undone.
  EXPECT_EQ(server.message_bytes(1), *built);
  const auto envelope = server.envelope(1);
  EXPECT_EQ(envelope["mail_from"], "alice@example.org");
  // The envelope lists the To, Cc and Bcc recipients, while the check below shows the Bcc domain
  // appears nowhere in the message bytes.
  EXPECT_EQ(envelope["rcpt_tos"],
            nlohmann::json::array({"bob@example.net", "carol@example.net", "sam@hidden.example"}));
  EXPECT_EQ(server.message_bytes(1).find("hidden.example"), std::string::npos);
  // The buffer is zeroed and the size passed is one less than its length, so the name stays
  // NUL-terminated even if it is truncated.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_NE(envelope["ehlo"], std::string(host)) << "the greeting names this machine";
}

// The token endpoint is the loopback HTTPS mock reached as "localhost"; the refreshed token is
// the one the SMTP server accepts.
class TokenRefreshTest : public ::testing::Test {
 protected:
  // The HTTPS mock answers `/token` with a fresh access token and `/rejected` with a 400
  // `invalid_grant` error.
  TokenRefreshTest() {
    const auto& certs = test_support::test_certificates();
    mock_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", (test_support::source_dir() / "tests/servers/https_mock.py").string(),
        "--cert", certs.server_cert.string(), "--key", certs.server_key.string(), "--lifetime",
        "120", "--route",
        R"(/token={"method":"POST","body":"{\"access_token\":\"tok-123\",\"expires_in\":3600}"})",
        "--route", R"(/rejected={"status":400,"body":"{\"error\":\"invalid_grant\"}"})"});
  }

  // The vault lives in the test's temporary folder, OAuth uses the same TLS trust as SMTP, and
  // `path` picks which mock route acts as the token endpoint.
  CredentialSources sources(const std::string& path) const {
    CredentialSources s;
    s.vault_root = root_.path();
    s.oauth.tls = test_settings().tls;
    s.oauth.endpoints = oauth::ProviderEndpoints{
        "https://localhost/authorize", "https://localhost:" + std::to_string(mock_->port()) + path};
    return s;
  }

  // Tokens are stored as JSON under the account's email address, and the test stops if the save
  // fails.
  void store_tokens(const OAuthTokens& tokens) {
    auto vault = zelk_identity::SecretVault::open_in(root_.path());
    vault.put(kEmail, base::json::to_text(tokens));
    ASSERT_TRUE(vault.try_save().has_value());
  }
  // Returns nullopt when nothing is stored or when the stored text does not parse as tokens.
  std::optional<OAuthTokens> stored_tokens() const {
    const auto secret = zelk_identity::SecretVault::open_in(root_.path()).get(kEmail);
    if (!secret) return std::nullopt;
    auto tokens = base::json::from_text<OAuthTokens>(secret->text);
    return tokens ? std::optional(*tokens) : std::nullopt;
  }
  // The mock prints one line per request, with JSON after the 8-character "REQUEST " prefix.
  // Draining the lines means each call sees only requests made since the previous call.
  std::vector<nlohmann::json> token_requests() {
    std::vector<nlohmann::json> out;
    for (const auto& line : mock_->drain_lines()) {
      if (line.starts_with("REQUEST ")) out.push_back(nlohmann::json::parse(line.substr(8)));
    }
    return out;
  }

  // Port 0 selects implicit TLS, which is why the delivery below uses an implicit-mode server.
  StoredConfig account() const {
    StoredConfig a = account_on(0);
    a.auth = AccountAuth::OAuth;
    a.email = kEmail;
    a.username = "alice";
    return a;
  }

  inline static const std::string kEmail = "alice@gmail.com";
  test_support::TempDir root_;
  // The request body below shows that this environment variable supplies the `client_id`.
  test_support::ScopedEnv client_id_{"ZELK_MAIL_GOOGLE_CLIENT_ID", "client-1"};
  std::unique_ptr<ServerProcess> mock_;
};

TEST_F(TokenRefreshTest, ExpiredTokenIsRefreshedStoredAndUsed) {
  const std::uint64_t now = oauth::unix_seconds();
  // A token obtained now with a lifetime of 0 or of 30 seconds is refreshed in both cases, making
  // exactly one request.
  for (const std::uint64_t expires_in : {std::uint64_t{0}, std::uint64_t{30}}) {
    store_tokens({"stale", "rt-1", expires_in, now});
    const auto credential = resolve_credential(account(), sources("/token"));
    ASSERT_TRUE(credential.has_value()) << credential.error();
    EXPECT_EQ(*credential, (MailCredential{MailCredential::OAuth{"alice", "tok-123"}}));

    const auto requests = token_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["body"],
              "grant_type=refresh_token&client_id=client-1&refresh_token=rt-1");
    const auto stored = stored_tokens();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->access_token, "tok-123");
    // The refresh reply carries no refresh token, and the stored refresh token is kept.
    EXPECT_EQ(stored->refresh_token, "rt-1");
    EXPECT_EQ(stored->expires_in, 3600u);
    EXPECT_GE(stored->obtained_at, now);
  }

  SmtpServer smtp({.mode = "implicit"});
  auto settings = test_settings();
  settings.connect_port = smtp.port();
  const auto sent = send_via_smtp(account(), *resolve_credential(account(), sources("/token")),
                                  kMessage, simple_draft(), settings);
  ASSERT_TRUE(sent.has_value()) << sent.error().text;
  // The token just stored is still valid, so resolving again makes no new request.
  EXPECT_TRUE(token_requests().empty());
}

// A rejected refresh reports the endpoint's body and leaves the stored tokens exactly as they
// were.
TEST_F(TokenRefreshTest, RejectedRefreshKeepsTheStoredTokens) {
  const OAuthTokens old{"stale", "rt-1", 0, 0};
  store_tokens(old);
  const auto credential = resolve_credential(account(), sources("/rejected"));
  ASSERT_FALSE(credential.has_value());
  EXPECT_EQ(credential.error(), "token refresh rejected: {\"error\":\"invalid_grant\"}");
  EXPECT_EQ(stored_tokens(), old);
}

}  // namespace
}  // namespace mail::smtp
