// Delivery against aiosmtpd on loopback with the per-run test CA: the TLS modes, the
// authentication mechanisms, refusals before any credential is sent, and the exact bytes and
// envelope the server received.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "outgoing/mime_assembly.hpp"
#include "smtp/smtp_transport.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace mail::smtp {
namespace {

namespace fs = std::filesystem;
using test_support::ServerProcess;
using test_support::TempDir;

const std::string kAuthText = "authentication failed — check the username and password";
const std::string kTlsText = "TLS/certificate error — the server's certificate wasn't trusted";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct ServerOptions {
  std::string mode = "starttls";
  std::string mechanisms = "PLAIN,LOGIN,XOAUTH2";
  bool rogue_certificate = false;
};

// One aiosmtpd process with its own record folder.
class SmtpServer {
 public:
  explicit SmtpServer(const ServerOptions& options) {
    const auto& certs = test_support::test_certificates();
    const fs::path script = test_support::source_dir() / "tests/servers/smtp_server.py";
    process_ = std::make_unique<ServerProcess>(std::vector<std::string>{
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
        "120"});
  }

  std::uint16_t port() const { return static_cast<std::uint16_t>(process_->port()); }
  std::string auth_log() const { return read_file(records_ / "auth.log"); }
  bool received_anything() const { return fs::exists(records_ / "1.json"); }
  std::string message_bytes(int n) const {
    return read_file(records_ / (std::to_string(n) + ".eml"));
  }
  nlohmann::json envelope(int n) const {
    return nlohmann::json::parse(read_file(records_ / (std::to_string(n) + ".json")));
  }

 private:
  TempDir records_;
  std::unique_ptr<ServerProcess> process_;
};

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

const std::string kMessage = "From: alice@example.org\r\nTo: bob@example.net\r\n\r\nHi Bob\r\n";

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
    ASSERT_TRUE(sent.has_value()) << c.name << ": " << sent.error();
    EXPECT_EQ(server.auth_log(), c.auth_log) << c.name;
    EXPECT_EQ(server.envelope(1)["login"], "alice") << c.name;
  }
}

TEST(SmtpDelivery, Port465StartsWithTls) {
  for (const std::uint16_t stored_port : {std::uint16_t{465}, std::uint16_t{0}}) {
    SmtpServer server({.mode = "implicit"});
    auto settings = test_settings();
    settings.connect_port = server.port();
    const auto sent =
        send_via_smtp(account_on(stored_port), password(), kMessage, simple_draft(), settings);
    ASSERT_TRUE(sent.has_value()) << stored_port << ": " << sent.error();
    EXPECT_EQ(server.message_bytes(1), kMessage);
  }
}

TEST(SmtpDelivery, OtherPortsNeverSpeakTlsFromTheFirstByte) {
  // An implicit-TLS server reached on a non-465 port: the client waits for a plain greeting
  // that never comes, and nothing is sent.
  SmtpServer server({.mode = "implicit"});
  auto settings = test_settings();
  settings.total_timeout = std::chrono::seconds(3);
  settings.connect_timeout = std::chrono::seconds(2);
  const auto sent =
      send_via_smtp(account_on(server.port()), password(), kMessage, simple_draft(), settings);
  ASSERT_FALSE(sent.has_value());
  EXPECT_FALSE(server.received_anything());
  EXPECT_EQ(server.auth_log(), "");
}

TEST(SmtpDelivery, RefusesBeforeAnyCredentialIsSent) {
  struct Case {
    const char* name;
    ServerOptions server;
    std::string expected;
  } cases[] = {
      {"server without STARTTLS", {.mode = "plain"}, kTlsText},
      {"certificate from an unknown CA", {.mode = "starttls", .rogue_certificate = true}, kTlsText},
  };
  for (const auto& c : cases) {
    SmtpServer server(c.server);
    const auto sent = send_via_smtp(account_on(server.port()), password(), kMessage, simple_draft(),
                                    test_settings());
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error(), c.expected) << c.name;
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
    SmtpServer server({});
    const auto sent = send_via_smtp(account_on(server.port()), c.credential, kMessage,
                                    simple_draft(), test_settings());
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error(), kAuthText) << c.name;
    EXPECT_FALSE(server.received_anything()) << c.name;
  }
}

TEST(SmtpDelivery, SilentServerTimesOut) {
  SmtpServer server({.mode = "silent"});
  auto settings = test_settings();
  settings.connect_timeout = std::chrono::seconds(1);
  settings.total_timeout = std::chrono::seconds(2);
  const auto started = std::chrono::steady_clock::now();
  const auto sent =
      send_via_smtp(account_on(server.port()), password(), kMessage, simple_draft(), settings);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), "connection timed out — the server didn't respond");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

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
    EXPECT_EQ(sent.error(), c.expected) << c.name;
  }
  EXPECT_EQ(server.auth_log(), "");
  EXPECT_FALSE(server.received_anything());
}

}  // namespace
}  // namespace mail::smtp
