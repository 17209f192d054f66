// Account verification against Dovecot and aiosmtpd on loopback with the per-run test CA: the
// outcomes the sheet shows, the mechanisms offered, the time limit and cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json.hpp"
#include "dovecot_fixture.hpp"
#include "identity/secret_vault.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "validate/verification.hpp"

namespace mail::validate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::ServerProcess;
using test_support::TempDir;

// The shared tail of both sign-in failure messages. Each case adds its stage in front, as in "IMAP
// login failed: " followed by this text.
const std::string kAuthText = "authentication failed — check the username and password";

// The defaults match the Dovecot user alice:secret, so a server built from {} accepts the same
// password that IMAP does. Each case overrides only the field it tests, through a designated
// initializer.
struct SmtpOptions {
  std::string mode = "starttls";
  std::string mechanisms = "PLAIN,LOGIN,XOAUTH2";
  std::string user = "alice";
  std::string password = "secret";
};

class SmtpServer {
 public:
  // Starts the Python SMTP server with the suite's test certificate. The server records what it
  // sees in records_: auth.log, ehlo.log, and a received message as 1.json. The token tok-123 is
  // also bob's Dovecot password, so one stored OAuth token passes both servers.
  explicit SmtpServer(const SmtpOptions& options) {
    const auto& certs = test_support::test_certificates();
    process_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3",
        (test_support::source_dir() / "tests/servers/smtp_server.py").string(),
        "--mode",
        options.mode,
        "--dir",
        records_.path().string(),
        "--cert",
        certs.server_cert.string(),
        "--key",
        certs.server_key.string(),
        "--mechanisms",
        options.mechanisms,
        "--user",
        options.user,
        "--password",
        options.password,
        "--token",
        "tok-123",
        "--lifetime",
        "120"});
  }
  // Narrows the port the process reports to the 16-bit type the account config uses.
  std::uint16_t port() const { return static_cast<std::uint16_t>(process_->port()); }
  // The file holds one "MECHANISM user" line per sign-in attempt. If the server wrote no file, the
  // stream fails, nothing is copied and the result is "". That is what the cases expecting no
  // attempt compare against.
  std::string auth_log() const {
    std::ifstream in(records_ / "auth.log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Verification must stop short of sending mail, so the tests expect no first message file.
  bool received_message() const { return fs::exists(records_ / "1.json"); }
  // Every name the client greeted with, one a line.
  std::string ehlo_log() const {
    std::ifstream in(records_ / "ehlo.log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  // Declared before process_, so the directory already exists when the constructor passes its
  // path. Because members are destroyed in reverse order, the process object goes before the
  // directory is removed.
  TempDir records_;
  std::unique_ptr<ServerProcess> process_;
};

class VerificationServers : public ::testing::Test {
 protected:
  // One Dovecot serves the whole suite. alice signs in with a password; bob signs in with the
  // token the SMTP server also expects.
  static void SetUpTestSuite() {
    dovecot_ = std::make_unique<mail_test::Dovecot>(
        mail_test::Dovecot::Options{.users = {"alice:secret", "bob:tok-123"}});
    dovecot_->start();
  }
  static void TearDownTestSuite() { dovecot_.reset(); }

  // Each test gets the Dovecot trust settings for the test CA, its own vault directory and a 10 s
  // limit. The timeout test lowers that limit to 600 ms.
  VerificationOptions options() const {
    VerificationOptions o;
    o.tls = dovecot_->trust();
    o.vault_root = vault_.path();
    o.check_limit = 10s;
    return o;
  }
  // Takes the IMAP side from Dovecot's account and points SMTP at the per-test server. Callers
  // change fields afterwards, so a case's change wins over what is set here.
  static StoredConfig account(const std::string& user, std::uint16_t smtp_port) {
    StoredConfig config = dovecot_->account(user);
    config.smtp_host = "localhost";
    config.smtp_port = smtp_port;
    return config;
  }
  // Writes the tokens as JSON under the account's address. ASSERT_TRUE returns only from this
  // helper on a failed save, though the test is still marked failed.
  void store_token(const std::string& email, const std::string& access_token) {
    OAuthTokens tokens;
    tokens.access_token = access_token;
    auto vault = zelk_identity::SecretVault::open_in(vault_.path());
    vault.put(email, base::json::to_text(tokens));
    ASSERT_TRUE(vault.try_save());
  }

  // static inline, so the suite-level setup and teardown can own it without a separate definition.
  static inline std::unique_ptr<mail_test::Dovecot> dovecot_;
  // Not static: gtest builds the fixture anew for every test, so each test starts with an empty
  // vault.
  TempDir vault_;
};

TEST_F(VerificationServers, OutcomesOfRealServers) {
  struct Case {
    std::string name;
    SmtpOptions smtp;
    std::function<void(StoredConfig&)> change;
    ValidationOutcome expected;
    std::string auth_log;  // the attempts the SMTP server saw
  };
  // A wrong password fails at IMAP, which runs first, so SMTP logs no attempt. With PLAIN and
  // LOGIN both offered, the client picks PLAIN. An XOAUTH2-only server, a host containing ":25/x"
  // and a server without STARTTLS all end before any credential is sent, hence an empty log.
  const Case cases[] = {
      {"password account works",
       {},
       [](StoredConfig&) {},
       ValidationOutcome::ok(),
       "PLAIN alice\n"},
      {"wrong password stops at IMAP",
       {},
       [](StoredConfig& c) { c.password = "wrong"; },
       ValidationOutcome::failed("IMAP login failed: " + kAuthText),
       ""},
      {"SMTP refuses the password",
       {.password = "other"},
       [](StoredConfig&) {},
       ValidationOutcome::failed("SMTP handshake failed: " + kAuthText),
       "PLAIN alice\n"},
      {"PLAIN-only SMTP server",
       {.mechanisms = "PLAIN"},
       [](StoredConfig&) {},
       ValidationOutcome::ok(),
       "PLAIN alice\n"},
      {"LOGIN-only SMTP server",
       {.mechanisms = "LOGIN"},
       [](StoredConfig&) {},
       ValidationOutcome::ok(),
       "LOGIN alice\n"},
      {"no mechanism for a password",
       {.mechanisms = "XOAUTH2"},
       [](StoredConfig&) {},
       ValidationOutcome::failed(
           "SMTP handshake failed: connection failed: No compatible authentication mechanism was "
           "found"),
       ""},
      {"SMTP host that would change the URL",
       {},
       [](StoredConfig& c) { c.smtp_host = "localhost:25/x"; },
       ValidationOutcome::failed(
           "SMTP handshake failed: host not found — check the server address"),
       ""},
      {"server without STARTTLS gets no credential",
       {.mode = "plain"},
       [](StoredConfig&) {},
       ValidationOutcome::failed("SMTP handshake failed: the server does not offer STARTTLS — "
                                 "nothing was sent without encryption"),
       ""},
  };
  // A fresh server per case keeps auth.log to that case's attempts. The server goes out of scope
  // at the end of each iteration.
  for (const Case& c : cases) {
    SmtpServer smtp(c.smtp);
    StoredConfig config = account("alice", smtp.port());
    // The change runs after account() has set the SMTP host and port, so the host case replaces
    // "localhost".
    c.change(config);
    // Not set in this test; cancellation has a test of its own.
    const std::atomic<bool> cancel{false};
    const ValidationOutcome outcome = verify_account_settings(config, cancel, options());
    EXPECT_EQ(outcome, c.expected) << c.name << ": " << outcome.message;
    EXPECT_EQ(smtp.auth_log(), c.auth_log) << c.name;
    EXPECT_FALSE(smtp.received_message()) << c.name;
  }
}

TEST_F(VerificationServers, ImapSessionSelectsInboxAndLogsOut) {
  SmtpServer smtp({});
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(verify_account_settings(account("alice", smtp.port()), cancel, options()),
            ValidationOutcome::ok());
  // Dovecot's record of alice's session shows that the check opened the inbox and logged out,
  // rather than just dropping the connection.
  const std::string log = dovecot_->client_log("alice");
  EXPECT_NE(log.find("SELECT INBOX"), std::string::npos) << log;
  EXPECT_NE(log.find("LOGOUT"), std::string::npos) << log;
  // The same greeting as delivery: never this machine's own name.
  EXPECT_EQ(smtp.ehlo_log(), "[127.0.0.1]\n[127.0.0.1]\n");
}

TEST_F(VerificationServers, OAuthAccountUsesTheStoredTokenOnBothServers) {
  SmtpServer smtp({.user = "bob"});
  StoredConfig config = account("bob", smtp.port());
  // The password is cleared so that only the stored token can succeed. Dovecot accepts it as bob's
  // password and the SMTP server as its token, and the log shows XOAUTH2 was chosen.
  config.password.clear();
  config.auth = AccountAuth::OAuth;
  store_token(config.email, "tok-123");
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(verify_account_settings(config, cancel, options()), ValidationOutcome::ok());
  EXPECT_EQ(smtp.auth_log(), "XOAUTH2 bob\n");
}

TEST_F(VerificationServers, ImplicitTlsOnPort465) {
  SmtpServer smtp({.mode = "implicit"});
  VerificationOptions o = options();
  // The account still says 465, the implicit-TLS port. smtp_connect_port only redirects the socket
  // to the test server, which speaks TLS at once in "implicit" mode.
  o.smtp_connect_port = smtp.port();
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(verify_account_settings(account("alice", 465), cancel, o), ValidationOutcome::ok());
  EXPECT_EQ(smtp.auth_log(), "PLAIN alice\n");
}

TEST_F(VerificationServers, SilentServerRunsOutOfTime) {
  SmtpServer silent({.mode = "silent"});
  VerificationOptions o = options();
  // The bounds below leave 50 ms of slack under this limit and 900 ms over it for scheduling.
  o.check_limit = 600ms;
  // Port 587 is not reached: IMAP, pointed at the silent server, times out first.
  StoredConfig config = account("alice", 587);
  config.imap_port = silent.port();
  const std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  EXPECT_EQ(verify_account_settings(config, cancel, o),
            ValidationOutcome::failed("IMAP login failed: Account verification timed out"));
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 550ms);
  EXPECT_LT(took, 1500ms);

  // Now IMAP is the real Dovecot and SMTP is silent, so the same limit ends the SMTP stage, and
  // the message names that stage.
  SmtpServer smtp_silent({.mode = "silent"});
  const StoredConfig smtp_config = account("alice", smtp_silent.port());
  EXPECT_EQ(verify_account_settings(smtp_config, cancel, o),
            ValidationOutcome::failed("SMTP handshake failed: Account verification timed out"));
}

// Whether a socket on this machine is connected to `port` on loopback: the client's connection
// to a server that never answers, seen without asking that server.
bool connected_to(std::uint16_t port) {
  // Scans the kernel's IPv4 table, then its IPv6 table. Each row starts with slot, local address,
  // remote address and state, all in hex, and state 01 is an established connection. The remote
  // port is the hex after the last colon, so "0100007F:9C40" is port 40000. The server's accepted
  // socket has the client's ephemeral port as its remote end, so only the client side matches.
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const auto colon = remote.rfind(':');
      if (state == "01" && colon != std::string::npos &&
          std::stoul(remote.substr(colon + 1), nullptr, 16) == port) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(VerificationServers, CancelEndsTheCheckAtThePollThatSeesIt) {
  struct Case {
    std::string name;
    bool imap_silent;
    std::string expected;
  };
  // In the first case both servers are silent, so the check waits in IMAP. In the second, IMAP is
  // Dovecot and succeeds, so the check waits in SMTP.
  const Case cases[] = {
      {"during the IMAP check", true, "IMAP login failed: Account verification cancelled"},
      {"during the SMTP check", false, "SMTP handshake failed: Account verification cancelled"},
  };
  for (const Case& c : cases) {
    // One per case: the abandoned check of the case before still holds its connection.
    SmtpServer silent({.mode = "silent"});
    StoredConfig config = account("alice", silent.port());
    if (c.imap_silent) config.imap_port = silent.port();
    std::atomic<bool> cancel{false};
    // The clock stands still, so no check runs out of time; the cancel is set at the first
    // reading after the client has reached the silent server, where the check now waits.
    int readings = 0;
    // The reading at which the cancel was set; 0 means not yet.
    int cancelled_at = 0;
    VerificationOptions o = options();
    o.now = [&] {
      ++readings;
      if (cancelled_at == 0 && connected_to(silent.port())) {
        cancelled_at = readings;
        cancel.store(true);
      }
      // Returning the same default time point on every call keeps each deadline ahead.
      return Clock::time_point{};
    };
    EXPECT_EQ(verify_account_settings(config, cancel, o), ValidationOutcome::failed(c.expected))
        << c.name;
    // Equal counts mean the clock was not read again after the reading that set the cancel. The
    // check therefore has to notice the flag at that same poll.
    EXPECT_EQ(readings, cancelled_at) << c.name << ": a poll after the one that saw the cancel";
  }
}

}  // namespace
}  // namespace mail::validate
