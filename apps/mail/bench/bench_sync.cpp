// One Refresh of the Inbox against a loopback Dovecot holding 2,000 realistic messages (connect,
// verify, login, select, search, fetch the newest 50, parse, logout), in turns with a bare
// libetpan client doing the same commands over TLS with the same certificate check, so the cost
// of everything around the transfer shows as the ratio of the two: within one long-lived
// process, and as the first refresh of a fresh process (this program started again as a child).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <libetpan/libetpan.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/c_handle.hpp"
#include "imap/imap_operations.hpp"
#include "ingest/warm_up.hpp"
#include "net/tls_config.hpp"

extern char** environ;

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

// Where the clients connect: the server's port and the CA its certificate is signed by.
struct Target {
  int port = 0;
  fs::path ca;
};

Target served() {
  return {server().port(), server().ca()};
}

// The trust the engine ships with (the system store) plus the fixture's CA, for both clients.
zelk_net::TlsConfig shipped_trust(const Target& target) {
  zelk_net::TlsConfig config;
  config.use_system_trust = true;
  config.extra_ca_file = target.ca;
  return config;
}

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Processor time of every thread of this process so far (user and system), in milliseconds:
// the engine parses on workers, which the benchmark's own CPU column does not see.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool engine_refresh(const Target& target, const zelk_net::TlsConfig& tls) {
  mail::StoredConfig account;
  account.email = "alice@example.test";
  account.imap_host = "localhost";
  account.imap_port = static_cast<std::uint16_t>(target.port);
  const mail::MailCredential credential{mail::MailCredential::Password{"alice", "secret"}};
  auto messages = mail::imap::sync_folder(account, credential, mail::FolderRole::Inbox, tls);
  benchmark::DoNotOptimize(messages);
  return messages && messages->size() == 50;
}

void deinit_trust_list(gnutls_x509_trust_list_t list) {
  gnutls_x509_trust_list_deinit(list, 1);
}
using TrustList = base::CHandle<gnutls_x509_trust_list_st, deinit_trust_list>;
using Certificate = base::CHandle<gnutls_x509_crt_int, gnutls_x509_crt_deinit>;

// A bare client keeps its trust store for the life of the process, as any long-running client
// would; it holds the same certificates as the engine's configuration.
TrustList load_bare_trust(const zelk_net::TlsConfig& tls) {
  gnutls_x509_trust_list_t raw = nullptr;
  if (gnutls_x509_trust_list_init(&raw, 0) < 0) throw std::runtime_error("trust list");
  TrustList list(raw);
  if (const auto file = zelk_net::environment_trust_file()) {
    if (gnutls_x509_trust_list_add_trust_file(raw, file->c_str(), nullptr, GNUTLS_X509_FMT_PEM, 0,
                                              0) <= 0)
      throw std::runtime_error("SSL_CERT_FILE");
  } else if (gnutls_x509_trust_list_add_system_trust(raw, 0, 0) < 0) {
    throw std::runtime_error("system trust");
  }
  if (gnutls_x509_trust_list_add_trust_file(raw, tls.extra_ca_file.c_str(), nullptr,
                                            GNUTLS_X509_FMT_PEM, 0, 0) <= 0)
    throw std::runtime_error("CA file");
  return list;
}

// The chain from leaf, the host name and the server purpose, as the engine checks them.
bool bare_verify(mailstream* stream, gnutls_x509_trust_list_t trust) {
  carray* certs = mailstream_get_certificate_chain(stream);
  if (certs == nullptr) return false;
  std::vector<Certificate> owned;
  std::vector<gnutls_x509_crt_t> chain;
  for (unsigned i = 0; i < carray_count(certs); ++i) {
    const auto* der = static_cast<const MMAPString*>(carray_get(certs, i));
    gnutls_x509_crt_t raw = nullptr;
    gnutls_x509_crt_init(&raw);
    owned.emplace_back(raw);
    gnutls_datum_t datum{reinterpret_cast<unsigned char*>(der->str),
                         static_cast<unsigned>(der->len)};
    if (gnutls_x509_crt_import(raw, &datum, GNUTLS_X509_FMT_DER) < 0) break;
    chain.push_back(raw);
  }
  mailstream_certificate_chain_free(certs);
  gnutls_typed_vdata_st checks[2] = {};
  checks[0].type = GNUTLS_DT_DNS_HOSTNAME;
  checks[0].data = reinterpret_cast<unsigned char*>(const_cast<char*>("localhost"));
  checks[1].type = GNUTLS_DT_KEY_PURPOSE_OID;
  checks[1].data = reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_SERVER));
  unsigned status = 0;
  return !chain.empty() &&
         gnutls_x509_trust_list_verify_crt2(trust, chain.data(),
                                            static_cast<unsigned>(chain.size()), checks, 2, 0,
                                            &status, nullptr) >= 0 &&
         status == 0;
}

void set_sni(mailstream_ssl_context* context, void*) {
  mailstream_ssl_set_server_name(context, const_cast<char*>("localhost"));
}

// The engine's wire work with nothing around it: TCP, TLS with the server name, the chain check,
// LOGIN, SELECT, UID SEARCH ALL, one UID FETCH of UID FLAGS INTERNALDATE BODY.PEEK[] for the 50
// highest UIDs found, LOGOUT. The bodies are not parsed.
bool bare_refresh(const Target& target, gnutls_x509_trust_list_t trust) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(target.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  mailstream* stream = mailstream_ssl_open_with_callback_timeout(fd, 20, set_sni, nullptr);
  if (stream == nullptr) {
    ::close(fd);
    return false;
  }
  if (!bare_verify(stream, trust)) {
    mailstream_close(stream);
    return false;
  }
  mailimap* session = mailimap_new(0, nullptr);
  mailimap_set_timeout(session, 60);
  bool ok = mailimap_connect(session, stream) == MAILIMAP_NO_ERROR_NON_AUTHENTICATED &&
            mailimap_login(session, "alice", "secret") == MAILIMAP_NO_ERROR &&
            mailimap_select(session, "INBOX") == MAILIMAP_NO_ERROR;
  clist* found = nullptr;
  mailimap_search_key* all = mailimap_search_key_new_all();
  ok = ok && mailimap_uid_search(session, nullptr, all, &found) == MAILIMAP_NO_ERROR;
  mailimap_search_key_free(all);
  std::vector<std::uint32_t> uids;
  for (clistiter* it = clist_begin(found); ok && it != nullptr; it = clist_next(it))
    uids.push_back(*static_cast<std::uint32_t*>(clist_content(it)));
  if (found) mailimap_search_result_free(found);
  std::sort(uids.begin(), uids.end());
  mailimap_set* set = mailimap_set_new_empty();
  for (std::size_t i = uids.size(), taken = 0; i > 0 && taken < 50; --i, ++taken)
    mailimap_set_add_single(set, uids[i - 1]);
  mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_flags());
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_internaldate());
  mailimap_fetch_type_new_fetch_att_list_add(
      type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
  clist* result = nullptr;
  ok = ok && mailimap_uid_fetch(session, set, type, &result) == MAILIMAP_NO_ERROR &&
       clist_count(result) == 50;
  if (result) mailimap_fetch_list_free(result);
  mailimap_fetch_type_free(type);
  mailimap_set_free(set);
  mailimap_logout(session);
  mailimap_free(session);
  return ok;
}

// The engine's refresh and the bare client run in turns within one run, the order swapped each
// turn, so that drift in the machine or the server falls on both alike. The iteration time is
// the engine's; the counters hold both means and their ratio, and each client's processor time
// (all threads), which becomes wall time on a busy machine.
void BM_RefreshAgainstBareClient(benchmark::State& state) {
  const Target target = served();
  const zelk_net::TlsConfig tls = shipped_trust(target);
  const TrustList bare_trust = load_bare_trust(tls);
  double engine_total = 0;
  double bare_total = 0;
  double engine_cpu = 0;
  double bare_cpu = 0;
  bool engine_first = true;
  for (auto _ : state) {
    double engine = 0;
    double bare = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const double cpu_start = process_cpu_ms();
      const auto start = Clock::now();
      if (turn == 0 ? engine_first : !engine_first) {
        if (!engine_refresh(target, tls)) state.SkipWithError("engine refresh failed");
        engine = elapsed_ms(start);
        engine_cpu += process_cpu_ms() - cpu_start;
      } else {
        if (!bare_refresh(target, bare_trust.get())) state.SkipWithError("bare refresh failed");
        bare = elapsed_ms(start);
        bare_cpu += process_cpu_ms() - cpu_start;
      }
    }
    engine_first = !engine_first;
    engine_total += engine;
    bare_total += bare;
    state.SetIterationTime(engine / 1000.0);
  }
  const auto n = static_cast<double>(state.iterations());
  if (n == 0 || bare_total <= 0) return;
  state.counters["engine_ms"] = engine_total / n;
  state.counters["bare_ms"] = bare_total / n;
  state.counters["ratio"] = engine_total / bare_total;
  state.counters["engine_cpu_ms"] = engine_cpu / n;
  state.counters["bare_cpu_ms"] = bare_cpu / n;
}
BENCHMARK(BM_RefreshAgainstBareClient)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(6.0)
    ->UseManualTime();

constexpr std::string_view kChildFlag = "--first-refresh-child";

// In the child: the set-up each client does when its process starts (the engine's warm-up, the
// bare client's trust list), then one timed refresh. Prints its milliseconds; exit 1 on failure.
int first_refresh_child(std::string_view client, const Target& target) {
  const zelk_net::TlsConfig tls = shipped_trust(target);
  bool ok = false;
  Clock::time_point start;
  if (client == "engine") {
    // What the engine thread does before its first command.
    zelk_net::preload_trust(tls);
    mail::ingest::warm_up_parser();
    start = Clock::now();
    ok = engine_refresh(target, tls);
  } else {
    const TrustList trust = load_bare_trust(tls);
    start = Clock::now();
    ok = bare_refresh(target, trust.get());
  }
  const double ms = elapsed_ms(start);
  if (!ok) return 1;
  fmt::print("{}\n", ms);
  return 0;
}

// Starts this program as a child for one first refresh; its milliseconds, or none on failure.
std::optional<double> first_refresh_in_child(std::string_view client, const Target& target) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, std::string(kChildFlag), std::string(client),
                                   std::to_string(target.port), target.ca.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  try {
    return std::stod(out);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The first refresh of a fresh process for each client, in turns with the order swapped each
// turn; each process first does its own start-up set-up, untimed. The iteration time is the
// engine's; the counters hold both means and their ratio.
void BM_FirstRefreshInFreshProcess(benchmark::State& state) {
  const Target target = served();
  double engine_total = 0;
  double bare_total = 0;
  bool engine_first = true;
  for (auto _ : state) {
    std::optional<double> engine, bare;
    for (int turn = 0; turn < 2; ++turn) {
      if (turn == 0 ? engine_first : !engine_first)
        engine = first_refresh_in_child("engine", target);
      else
        bare = first_refresh_in_child("bare", target);
    }
    if (!engine || !bare) {
      state.SkipWithError("a first refresh failed");
      break;
    }
    engine_first = !engine_first;
    engine_total += *engine;
    bare_total += *bare;
    state.SetIterationTime(*engine / 1000.0);
  }
  const auto n = static_cast<double>(state.iterations());
  if (n == 0 || bare_total <= 0) return;
  state.counters["engine_ms"] = engine_total / n;
  state.counters["bare_ms"] = bare_total / n;
  state.counters["ratio"] = engine_total / bare_total;
}
BENCHMARK(BM_FirstRefreshInFreshProcess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && argv[1] == kChildFlag) {
    try {
      return first_refresh_child(argv[2], Target{std::stoi(argv[3]), argv[4]});
    } catch (const std::exception&) {
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
