// One Refresh of the Inbox against a loopback Dovecot holding 2,000 realistic messages (connect,
// verify, login, select, search, fetch the newest 50, parse, logout), next to a bare libetpan
// fetch of the same 50 bodies over the same TLS setup, so the cost of everything around the
// transfer shows as the difference of the two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libetpan/libetpan.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "imap/imap_operations.hpp"
#include "net/tls_config.hpp"

namespace {
namespace fs = std::filesystem;

constexpr std::uint32_t kMessages = 2000;

std::string lorem(std::mt19937& random, std::size_t words) {
  static const char* kWords[] = {"meeting",  "budget",  "quarter",  "review", "team",     "project",
                                 "schedule", "the",     "and",      "please", "attached", "update",
                                 "thanks",   "regards", "deadline", "draft",  "customer", "plan"};
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    text += kWords[random() % std::size(kWords)];
    text += (i % 14 == 13) ? ".\r\n" : " ";
  }
  return text;
}

// Plain, alternative (text and HTML) and mixed-with-attachment messages in the proportions of
// an ordinary inbox, 2 to 40 KB each.
std::string realistic_message(std::uint32_t n, std::mt19937& random) {
  std::string raw = fmt::format(
      "Return-Path: <sender{0}@example.test>\r\n"
      "Received: from mx.example.test (mx.example.test [192.0.2.1])\r\n\tby imap.example.test "
      "with ESMTPS id {0}; Mon, 2 Mar 2026 10:{1:02}:00 +0000\r\n"
      "From: \"Sender {0}\" <sender{0}@example.test>\r\nTo: Alice <alice@example.test>\r\n"
      "Subject: Quarterly review {0}\r\nDate: Mon, 2 Mar 2026 10:{1:02}:00 +0000\r\n"
      "Message-ID: <msg{0}.{2}@example.test>\r\nMIME-Version: 1.0\r\n",
      n, n % 60, random());
  const std::string text = lorem(random, 150 + random() % 900);
  const int shape = static_cast<int>(random() % 10);
  if (shape < 5) {
    raw += "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text;
  } else if (shape < 9) {
    raw +=
        "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
        text + "\r\n--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
        "</p></body></html>\r\n--alt--\r\n";
  } else {
    std::string data;
    for (int line = 0; line < 300; ++line)
      data += std::string(76, "ABCDEFGHabcdefgh"[line % 16]) + "\r\n";
    raw +=
        "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
        text +
        "\r\n--mix\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        data + "--mix--\r\n";
  }
  return raw;
}

class Server {
 public:
  Server() {
    char pattern[] = "/tmp/bench-sync-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    fs::permissions(dir_, fs::perms(0755));
    const fs::path source = MAIL_SOURCE_DIR;
    if (std::system(fmt::format("bash '{}' '{}/certs' >/dev/null 2>&1",
                                (source / "tests/servers/make-certs.sh").string(), dir_.string())
                        .c_str()) != 0)
      throw std::runtime_error("make-certs.sh failed");
    seed(dir_ / "server/mail/alice/Maildir");
    start({"bash", (source / "tests/servers/dovecot.sh").string(), "--dir",
           (dir_ / "server").string(), "--cert", (dir_ / "certs/server.crt").string(), "--key",
           (dir_ / "certs/server.key").string(), "--user", "alice:secret", "--lifetime", "900",
           "--no-rawlog"});
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  int port() const { return port_; }
  fs::path ca() const { return dir_ / "certs/ca.crt"; }

 private:
  static void seed(const fs::path& maildir) {
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
    std::mt19937 random(20260302);
    std::string uidlist = fmt::format("3 V1700000000 N{}\n", kMessages + 1);
    for (std::uint32_t uid = 1; uid <= kMessages; ++uid) {
      const std::string base = fmt::format("{}.M{}P1.bench", 1700000000 + uid, uid);
      std::ofstream(maildir / "cur" / (base + ":2," + (uid % 3 ? "S" : "")), std::ios::binary)
          << realistic_message(uid, random);
      uidlist += fmt::format("{} :{}\n", uid, base);
    }
    std::ofstream(maildir / "dovecot-uidlist", std::ios::binary) << uidlist;
  }

  void start(std::vector<std::string> argv) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(fds[1], STDOUT_FILENO);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    while (out.find('\n') == std::string::npos) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("dovecot did not start");
      out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!out.starts_with("READY ")) throw std::runtime_error("dovecot: " + out);
    port_ = std::stoi(out.substr(6));
  }

  fs::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

Server& server() {
  static Server instance;
  return instance;
}

zelk_net::TlsConfig trust() {
  zelk_net::TlsConfig config;
  config.use_system_trust = false;
  config.extra_ca_file = server().ca();
  return config;
}

void BM_RefreshInbox(benchmark::State& state) {
  mail::StoredConfig account;
  account.email = "alice@example.test";
  account.imap_host = "localhost";
  account.imap_port = static_cast<std::uint16_t>(server().port());
  const mail::MailCredential credential{mail::MailCredential::Password{"alice", "secret"}};
  const zelk_net::TlsConfig tls = trust();
  for (auto _ : state) {
    auto messages = mail::imap::sync_folder(account, credential, mail::FolderRole::Inbox, tls);
    if (!messages || messages->size() != 50) state.SkipWithError("refresh failed");
    benchmark::DoNotOptimize(messages);
  }
}
BENCHMARK(BM_RefreshInbox)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void set_sni(mailstream_ssl_context* context, void*) {
  mailstream_ssl_set_server_name(context, const_cast<char*>("localhost"));
}

// The same connection setup (TCP, TLS with the server name, chain verification, LOGIN), then
// SELECT and one UID FETCH of the 50 newest bodies, then LOGOUT: no search and no parsing.
void BM_BareFetch(benchmark::State& state) {
  const zelk_net::TlsConfig tls = trust();
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(server().port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      state.SkipWithError("connect");
      ::close(fd);
      break;
    }
    mailstream* stream = mailstream_ssl_open_with_callback_timeout(fd, 20, set_sni, nullptr);
    std::vector<std::string> chain;
    carray* certs = mailstream_get_certificate_chain(stream);
    for (unsigned i = 0; i < carray_count(certs); ++i) {
      const auto* der = static_cast<const MMAPString*>(carray_get(certs, i));
      chain.emplace_back(der->str, der->len);
    }
    mailstream_certificate_chain_free(certs);
    if (!zelk_net::verify_peer_chain(chain, "localhost", tls)) state.SkipWithError("verify");
    mailimap* session = mailimap_new(0, nullptr);
    mailimap_set_timeout(session, 60);
    mailimap_connect(session, stream);
    mailimap_login(session, "alice", "secret");
    mailimap_select(session, "INBOX");
    mailimap_set* set = mailimap_set_new_empty();
    for (std::uint32_t uid = kMessages; uid > kMessages - 50; --uid)
      mailimap_set_add_single(set, uid);
    mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(
        type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
    clist* result = nullptr;
    if (mailimap_uid_fetch(session, set, type, &result) != MAILIMAP_NO_ERROR ||
        clist_count(result) != 50)
      state.SkipWithError("fetch");
    if (result) mailimap_fetch_list_free(result);
    mailimap_fetch_type_free(type);
    mailimap_set_free(set);
    mailimap_logout(session);
    mailimap_free(session);
  }
}
BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
