#include "dovecot_fixture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_ca.hpp"

namespace mail_test {
namespace fs = std::filesystem;

std::string sample_message(const std::string& message_id, const std::string& subject,
                           const std::string& date) {
  std::string raw = "From: Sender <sender@a.test>\r\nTo: alice@a.test\r\n";
  raw += "Subject: " + subject + "\r\nDate: " + date + "\r\n";
  if (!message_id.empty()) raw += "Message-ID: <" + message_id + ">\r\n";
  raw += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  raw += "Body of " + subject + "\r\n";
  return raw;
}

Dovecot::Dovecot() : Dovecot(Options{}) {}
Dovecot::Dovecot(Options options) : options_(std::move(options)) {}

void Dovecot::seed(const std::string& user, const std::string& mailbox,
                   const std::vector<SeedMessage>& messages) {
  // Maildir++: the Inbox is the root, other folders are dot-prefixed siblings. A uidlist written
  // beside the files fixes the UIDs the server gives them.
  fs::path folder = dir_.path() / "mail" / user / "Maildir";
  if (mailbox != "INBOX") folder /= "." + mailbox;
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(folder / sub);
  std::uint32_t next = 1;
  std::string uidlist;
  for (const auto& message : messages) {
    const std::string base = fmt::format("{}.M{}P1.seed", 1700000000 + message.uid, message.uid);
    std::string flags = message.flags;
    std::sort(flags.begin(), flags.end());
    std::ofstream(folder / "cur" / (base + ":2," + flags), std::ios::binary) << message.raw;
    uidlist += fmt::format("{} :{}\n", message.uid, base);
    next = std::max(next, message.uid + 1);
  }
  std::ofstream(folder / "dovecot-uidlist", std::ios::binary)
      << fmt::format("3 V1700000000 N{}\n", next) << uidlist;
  if (mailbox != "INBOX") {
    std::ofstream(dir_.path() / "mail" / user / "Maildir" / "subscriptions", std::ios::app)
        << mailbox << "\n";
  }
}

void Dovecot::start() {
  const auto& certs = test_support::test_certificates();
  std::vector<std::string> argv = {
      "bash",       (test_support::source_dir() / "tests/servers/dovecot.sh").string(),
      "--dir",      (dir_.path() / "server").string(),
      "--cert",     certs.server_cert.string(),
      "--key",      certs.server_key.string(),
      "--lifetime", "300"};
  for (const auto& user : options_.users) {
    argv.push_back("--user");
    argv.push_back(user);
  }
  if (options_.no_uidplus) argv.push_back("--no-uidplus");
  if (options_.no_sent) argv.push_back("--no-sent");
  if (port_ != 0) {
    argv.push_back("--port");
    argv.push_back(std::to_string(port_));
  }
  // The script keeps its own files apart from the seeded mail; move the mail under it.
  fs::create_directories(dir_.path() / "server");
  // The server's own users (auth, login, mail) walk into the folder; a private temp folder
  // would hide the users file and the mail from them.
  fs::permissions(dir_.path(), fs::perms(0755));
  if (fs::exists(dir_.path() / "mail"))
    fs::rename(dir_.path() / "mail", dir_.path() / "server/mail");
  server_.reset();
  server_ = std::make_unique<test_support::ServerProcess>(argv);
  port_ = server_->port();
}

void Dovecot::stop() {
  server_.reset();
}

zelk_net::TlsConfig Dovecot::trust() const {
  zelk_net::TlsConfig config;
  config.use_system_trust = false;
  config.extra_ca_file = test_support::test_certificates().ca_cert;
  return config;
}

mail::StoredConfig Dovecot::account(const std::string& user) const {
  mail::StoredConfig config;
  config.display_name = user;
  config.email = user + "@a.test";
  config.username = user;
  config.imap_host = "localhost";
  config.imap_port = static_cast<std::uint16_t>(port());
  for (const auto& entry : options_.users) {
    if (entry.starts_with(user + ":")) config.password = entry.substr(user.size() + 1);
  }
  return config;
}

namespace {

std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the server log says of the user's sessions: how many logged in, how many ended, and the
// bytes the ended ones read, which their protocol logs hold once complete (a log may hold a
// little more: the end of the last line after LOGOUT is not counted).
struct SessionTally {
  std::size_t logins = 0;
  std::size_t ended = 0;
  std::uintmax_t bytes_in = 0;
};

SessionTally tally_sessions(const std::string& log, const std::string& user) {
  SessionTally tally;
  const std::string login = "Login: user=<" + user + ">";
  const std::string session = "imap(" + user + ")<";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(login) != std::string::npos) ++tally.logins;
    if (line.find(session) == std::string::npos) continue;
    if (line.find(": Disconnected") == std::string::npos) continue;
    ++tally.ended;
    const auto in = line.find(" in=");
    if (in != std::string::npos) tally.bytes_in += std::stoull(line.substr(in + 4));
  }
  return tally;
}

}  // namespace

std::string Dovecot::client_log(const std::string& user, std::string_view expected) const {
  const fs::path dir = dir_.path() / "server/mail" / user / "dovecot.rawlog";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const SessionTally tally = tally_sessions(server_log(), user);
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
      if (it->path().extension() == ".in") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& file : files) all += read_whole(file);
    // A session's log exists from its login on, so a file without its login in the server
    // log means that log has not caught up yet.
    const bool complete = files.size() == tally.logins && tally.ended == tally.logins &&
                          all.size() >= tally.bytes_in && all.find(expected) != std::string::npos;
    if (complete || std::chrono::steady_clock::now() >= deadline) return all;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Dovecot::server_log() const {
  return read_whole(dir_.path() / "server/dovecot.log");
}

}  // namespace mail_test
