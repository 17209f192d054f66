#pragma once
// A loopback Dovecot for the IMAP and engine integration suites: Maildir folders seeded with
// fixed UIDs before start, the per-run test CA, and the raw protocol each session sent.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/tls_config.hpp"
#include "stored_formats/stored_formats.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace mail_test {

struct SeedMessage {
  std::uint32_t uid = 0;
  std::string raw;
  std::string flags;  // Maildir letters: S seen, F flagged, T deleted
};

// A small RFC 5322 message with this Message-ID (written inside angle brackets when non-empty).
std::string sample_message(const std::string& message_id, const std::string& subject,
                           const std::string& date = "Mon, 02 Mar 2026 10:00:00 +0000");

class Dovecot {
 public:
  struct Options {
    std::vector<std::string> users = {"alice:secret", "bob:tok-123"};
    bool no_uidplus = false;
    bool no_sent = false;  // an account without a Sent mailbox
  };
  Dovecot();
  explicit Dovecot(Options options);

  // Writes `messages` into `mailbox` ("INBOX", "Archive", ...) of `user`; before start() only.
  void seed(const std::string& user, const std::string& mailbox,
            const std::vector<SeedMessage>& messages);
  // Starts the server; after stop(), starts it again on the same port with the same mail.
  void start();
  void stop();

  int port() const { return port_; }
  zelk_net::TlsConfig trust() const;  // trusts the test CA only
  mail::StoredConfig account(const std::string& user) const;
  // Every command line the user's sessions sent after login, in file order. The server writes
  // each session's log from its own process, which may finish it only after the client has
  // gone; this waits until the server log shows every session of the user ended and the logs
  // hold all the bytes those sessions received, and `expected` (what the test knows its client
  // sent). After a bounded wait it gives what is there, so the assertion that follows shows it.
  std::string client_log(const std::string& user, std::string_view expected = {}) const;
  std::string server_log() const;

 private:
  Options options_;
  test_support::TempDir dir_;
  std::unique_ptr<test_support::ServerProcess> server_;
  int port_ = 0;
};

}  // namespace mail_test
