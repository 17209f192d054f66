// The IMAP session against small servers that misbehave on purpose (tests/servers/
// stalling_imap.py): floods that cost memory rather than bytes, a trickled handshake or answer,
// a server stuck on TLS 1.1, a silent server, one that drops the connection. Each must end within
// its stated bound, in the sentence of its own kind.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "imap/imap_operations.hpp"
#include "imap/response_counter.hpp"
#include "mail_connection/connection_failure.hpp"
#include "mail_connection/mail_credential.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

using mail::FailureKind;
using mail::FolderRole;
using mail::MailCredential;
namespace imap = mail::imap;
using namespace std::chrono_literals;

// The sentence every stall must end in, compared as a whole string, em dash included.
constexpr std::string_view kTimeoutText = "connection timed out — the server didn't respond";
// getrusage reports ru_maxrss in KiB on Linux, so the one-GiB bound is written in that unit.
constexpr long kOneGiBInKiB = 1024 * 1024;

// Starts the misbehaving script with the test certificate and key, the chosen mode and a last
// fixed argument. It returns a pointer so that a case with no server can hold null.
std::unique_ptr<test_support::ServerProcess> hostile_server(const std::string& mode) {
  const auto& certs = test_support::test_certificates();
  return std::make_unique<test_support::ServerProcess>(std::vector<std::string>{
      "/usr/bin/python3", (test_support::source_dir() / "tests/servers/stalling_imap.py").string(),
      certs.server_cert.string(), certs.server_key.string(), mode, "120"});
}

// Only host and port are set; the other settings keep their defaults.
mail::StoredConfig account_at(int port) {
  mail::StoredConfig account;
  account.imap_host = "localhost";
  account.imap_port = static_cast<std::uint16_t>(port);
  return account;
}

// Trusts only the test CA, with the system store off, so the script's certificate verifies and
// only the chosen misbehaviour fails the operation.
zelk_net::TlsConfig test_trust() {
  zelk_net::TlsConfig tls;
  tls.use_system_trust = false;
  tls.extra_ca_file = test_support::test_certificates().ca_cert;
  return tls;
}

// The same password credential is used in every case.
MailCredential alice() {
  return {MailCredential::Password{"alice", "secret"}};
}

// The child's error text, and its peak resident size in KiB, which stays 0 when the child reported
// nothing.
struct ChildOutcome {
  std::string error;
  long peak_kib = 0;
};

// Runs `operation` in a child process, so that its peak resident size is its own measure.
template <class Operation>
ChildOutcome in_child(Operation operation) {
  // The child sends one report through this pipe: the peak on the first line, and the error text
  // after it.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"pipe failed", 0};
  // A separate process is used so that the peak belongs to this operation alone, not to earlier
  // tests in the same binary.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    // Runs in the child only. The peak read afterwards covers everything the operation allocated.
    const std::string error = operation();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Only the first newline separates the fields, so the error text may contain newlines of its
    // own.
    const std::string report = std::to_string(usage.ru_maxrss) + "\n" + error;
    // _exit then ends the child without running exit handlers or the test framework's teardown,
    // which belong to the parent.
    [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // Reading ends at end of file. That comes only once every write end is closed: the parent's end
  // was closed just above, and the child's closes when it exits.
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  // Reaps the child; the status is only reported when no report arrived.
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::size_t newline = report.find('\n');
  // No newline means the child ended before writing, for example by crashing inside the operation.
  if (newline == std::string::npos) return {"child died: " + std::to_string(status), 0};
  // Splits at the first newline: the number before it, and the error text after it.
  return {report.substr(newline + 1), std::stol(report.substr(0, newline))};
}

// Each mode floods the session after login with something cheap to send but costly to hold. Under
// the default limits the operation must stop with its own count error, while the child's peak
// stays under 1 GiB. The sync flag picks sync_folder on the Inbox instead of a folder listing.
TEST(ImapHostile, MemoryStaysBoundedWhileUntaggedResponsesArrive) {
  struct Case {
    std::string name;
    std::string mode;
    bool sync;  // else a folder listing
    std::string expected;
  } cases[] = {
      {"endless EXISTS lines", "exists-flood-after-login", false,
       "server sent more than 100000 responses to LIST"},
      {"a LIST line with endless flags", "flag-flood-after-login", false,
       "server sent more than 1000000 items in answer to LIST"},
      {"a SEARCH line without end", "search-flood-after-login", true,
       "server sent more than 1000000 search results to UID SEARCH"},
  };
  for (const auto& c : cases) {
    const auto server = hostile_server(c.mode);
    const auto outcome = in_child([&]() -> std::string {
      // Default-constructed, so these are the limits the application itself uses.
      const imap::ImapLimits limits;  // the shipped bounds
      if (c.sync) {
        auto synced = imap::sync_folder(account_at(server->port()), alice(), FolderRole::Inbox,
                                        test_trust(), limits);
        return synced ? "finished" : synced.error().text;
      }
      auto listed =
          imap::list_server_folders(account_at(server->port()), alice(), test_trust(), limits);
      return listed ? "finished" : listed.error().text;
    });
    EXPECT_EQ(outcome.error, c.expected) << c.name;
    // A peak above 0 shows that the child wrote a report, since a dead child yields 0.
    EXPECT_GT(outcome.peak_kib, 0) << c.name;
    EXPECT_LT(outcome.peak_kib, kOneGiBInKiB) << c.name;
    // Adds each mode's peak to the test report, so it can be followed over time.
    RecordProperty(c.mode + "_peak_kib", std::to_string(outcome.peak_kib));
  }
}

// Each case sets two limits, and only the one named in the case may end the operation. The elapsed
// time must fall in [limit - 0.5 s, limit + 1.5 s). For the 2 s cases that is at least 1.5 s and
// under 3.5 s, so a stall ended by the other, larger limit fails the check.
TEST(ImapHostile, EveryStallEndsWithinItsOwnLimit) {
  struct Case {
    std::string name;
    std::string mode;
    imap::ImapLimits limits;
    std::string expected;
    std::chrono::seconds limit;  // the one that applies
  } cases[] = {
      {"handshake relayed a byte at a time",
       "trickle-handshake",
       {3s, 30s},
       std::string(kTimeoutText),
       3s},
      {"silent after the greeting",
       "silent-after-greeting",
       {10s, 2s},
       std::string(kTimeoutText),
       2s},
      // 5 bytes a second, each byte well inside the stall limit: the command as a whole is not.
      {"answer a byte every 0.2 s",
       "dribble-after-login",
       {10s, 2s},
       std::string(kTimeoutText),
       2s},
  };
  for (const auto& c : cases) {
    const auto server = hostile_server(c.mode);
    const auto started = std::chrono::steady_clock::now();
    auto listed =
        imap::list_server_folders(account_at(server->port()), alice(), test_trust(), c.limits);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(listed.has_value()) << c.name;
    EXPECT_EQ(listed.error().text, c.expected) << c.name;
    // The lower bound shows the named limit ended the wait, not an earlier failure or timeout.
    EXPECT_GE(took, c.limit - 500ms) << c.name;
    EXPECT_LT(took, c.limit + 1500ms) << c.name;
  }
}

// libetpan asks again after an end of stream while it reads a literal; the end must stay an end.
TEST(ImapHostile, AServerClosingInsideALiteralEndsTheOperationAtOnce) {
  // The script announces a literal and closes the connection partway through it.
  const auto server = hostile_server("literal-then-close-after-login");
  const auto started = std::chrono::steady_clock::now();
  // The limits here are 5 s or more. Ending as ConnectionLost in under 2 s shows the end of stream
  // itself stopped the operation, not a timeout.
  auto listed = imap::list_server_folders(account_at(server->port()), alice(), test_trust(),
                                          imap::ImapLimits{5s, 5s, 30s});
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind, FailureKind::ConnectionLost);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// libetpan 1.9.4 crashes (a null list freed) on a PERMANENTFLAGS list whose first flag is broken.
TEST(ImapResponseCounter, APermanentFlagsCodeOutsideItsGrammarIsMalformed) {
  // A code is checked only in the response-code position: after the status word of an untagged or
  // tagged reply, or after "+". Blanks are allowed as the library allows them. The NUL case passes
  // length 29, the whole literal, so the bytes after the NUL are kept. In the FETCH case, {20}
  // covers "[PERMANENTFLAGS (\r\n)", so those bytes are data.
  struct Case {
    std::string name;
    std::string line;
    bool malformed;
  } cases[] = {
      {"as Dovecot sends it",
       "* OK [PERMANENTFLAGS (\\Answered \\Seen $Forwarded \\*)] Flags permitted.\r\n", false},
      {"empty list", "* OK [PERMANENTFLAGS ()] none\r\n", false},
      {"line ends inside the list", "* OK [PERMANENTFLAGS (\r\n", true},
      {"backslash without a flag name", "* OK [PERMANENTFLAGS (\\)] x\r\n", true},
      {"NUL for a flag", std::string("* OK [PERMANENTFLAGS (\0)] x\r\n", 29), true},
      {"two spaces", "* OK [permanentflags (\\Seen  \\Draft)] x\r\n", true},
      {"the words inside a literal are data",
       "* 1 FETCH (BODY[] {20}\r\n[PERMANENTFLAGS (\r\n)\r\n", false},
      // Only the response-code position holds a code: right after a status word or "+".
      {"a quoted mailbox name", "* LIST (\\HasNoChildren) \"/\" \"[PERMANENTFLAGS (\"\r\n", false},
      {"a mailbox name in a STATUS answer", "* STATUS \"[PERMANENTFLAGS (\" (MESSAGES 0)\r\n",
       false},
      {"text after another code", "* OK [UNSEEN 3] see [PERMANENTFLAGS (\r\n", false},
      {"text without a code", "* OK PERMANENTFLAGS (\r\n", false},
      {"a tagged refusal naming the mailbox", "a3 NO [TRYCREATE] no mailbox [PERMANENTFLAGS (\r\n",
       false},
      {"a tagged answer's code", "a2 OK [PERMANENTFLAGS (\\)] x\r\n", true},
      {"a continuation's code", "+ [PERMANENTFLAGS (\r\n", true},
      {"blanks where libetpan takes them", "*  ok\t [PERMANENTFLAGS  (\\)] x\r\n", true},
      {"BYE and PREAUTH carry codes too", "* PREAUTH [PERMANENTFLAGS (\r\n", true},
      {"a later line is checked again",
       "* LIST () \"/\" \"[PERMANENTFLAGS (\"\r\n* OK [PERMANENTFLAGS (\\)] x\r\n", true},
  };
  // Each case uses a fresh counter and feeds the whole text at once.
  for (const auto& c : cases) {
    imap::ResponseCounter counter;
    counter.feed(c.line);
    EXPECT_EQ(counter.malformed(), c.malformed) << c.name;
  }
}

// A server that speaks only TLS 1.1 must fail as TlsVersion. The script logs each received command
// with "RECEIVED", so finding none shows the client sent nothing before refusing.
TEST(ImapHostile, ServerWithoutTls12IsRefusedBeforeAnyCommand) {
  const auto server = hostile_server("tls11-only");
  auto listed = imap::list_server_folders(account_at(server->port()), alice(), test_trust(),
                                          imap::ImapLimits{5s, 5s});
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind, FailureKind::TlsVersion);
  for (const auto& line : server->drain_lines())
    EXPECT_EQ(line.find("RECEIVED"), std::string::npos) << "the client sent: " << line;
}

// Each cause is named where it happens and reaches the user as its own sentence: a dropped or
// silent connection never reads as a certificate problem, and no library's words get through.
TEST(ImapHostile, EachFailureEndsInTheSentenceOfItsKind) {
  const auto& certs = test_support::test_certificates();
  // Trusts only the rogue CA, so the test server's certificate does not verify.
  zelk_net::TlsConfig rogue_trust;
  rogue_trust.use_system_trust = false;
  rogue_trust.extra_ca_file = certs.rogue_cert;
  // host_map sends mail.a.test to loopback, so the client reaches the test server under a name its
  // certificate does not give, which yields HostNameMismatch.
  zelk_net::TlsConfig mapped = test_trust();
  mapped.host_map["mail.a.test"] = "127.0.0.1";
  struct Case {
    std::string name;
    std::string mode;  // empty: a port nobody listens on
    FailureKind kind;
    // By default the test CA and localhost are used, so only the field a case overrides changes.
    zelk_net::TlsConfig tls = test_trust();
    std::string host = "localhost";
  } cases[] = {
      {"nobody listening", "", FailureKind::Refused},
      {"silent after the greeting", "silent-after-greeting", FailureKind::TimedOut},
      {"dropped mid-command", "kill-after-login", FailureKind::ConnectionLost},
      {"only TLS 1.1", "tls11-only", FailureKind::TlsVersion},
      {"certificate of an unknown CA", "silent-after-greeting", FailureKind::Certificate,
       rogue_trust},
      {"certificate for another name", "silent-after-greeting", FailureKind::HostNameMismatch,
       mapped, "mail.a.test"},
      {"login refused", "refuse-login", FailureKind::Authentication},
      {"command refused", "refuse-after-login", FailureKind::ServerRefused},
  };
  for (const auto& c : cases) {
    // An empty mode starts no server, and free_port gives a port nobody listens on, which yields
    // Refused.
    const auto server = c.mode.empty() ? nullptr : hostile_server(c.mode);
    auto account = account_at(server ? server->port() : test_support::free_port());
    account.imap_host = c.host;
    auto listed = imap::list_server_folders(account, alice(), c.tls, imap::ImapLimits{5s, 2s});
    ASSERT_FALSE(listed.has_value()) << c.name;
    EXPECT_EQ(listed.error().kind, c.kind) << c.name << ": " << listed.error().text;
    // A server refusal carries the server's own words, so only the other kinds are compared with
    // the fixed sentence.
    if (c.kind != FailureKind::ServerRefused) {
      EXPECT_EQ(listed.error().text, mail::connection_failure_text(c.kind)) << c.name;
    }
    // "certificate" must appear for the two certificate kinds and for no others.
    const bool about_certificates =
        c.kind == FailureKind::Certificate || c.kind == FailureKind::HostNameMismatch;
    EXPECT_EQ(listed.error().text.find("certificate") != std::string::npos, about_certificates)
        << c.name << ": " << listed.error().text;
    // No errno or library wording may reach the text shown to the user.
    for (const char* raw : {"errno", "GnuTLS", "gnutls", "libetpan"})
      EXPECT_EQ(listed.error().text.find(raw), std::string::npos) << c.name;
  }
}

// ResponseCounts holds untagged lines, search results and items, in that order. Tagged lines count
// nothing. "* 1 EXISTS" counts one line and three items, so two such lines give {2, 0, 6}. "* LIST
// ((((((((" gives 2 words + 8 parentheses = 10 items. In the literal case, {24} covers exactly the
// two 12-byte EXISTS lines, so they are not counted as lines.
TEST(ImapResponseCounter, CountsUntaggedLinesSearchResultsAndItemsButNotLiteralData) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // fed one after another
    imap::ResponseCounts expected;
  } cases[] = {
      {"tagged lines cost nothing", {"a1 OK done (x y z)\r\n"}, {0, 0, 0}},
      {"untagged lines and their words", {"* 1 EXISTS\r\n* 2 EXISTS\r\n"}, {2, 0, 6}},
      {"search numbers", {"* SEARCH 1 2 3\r\n"}, {1, 3, 2}},
      {"search split across reads", {"* SEA", "RCH 1 2 ", "3 4\r\n"}, {1, 4, 2}},
      {"literal data is skipped",
       {"* 1 FETCH (BODY[] {24}\r\n* 1 EXISTS\r\n* 2 EXISTS\r\n)\r\n"},
       {1, 0, 6}},
      {"literal announced across reads",
       {"* 1 FETCH (BODY[] {1", "2}", "\r", "\n* 1 EXISTS\r\n)\r\n* 3 EXISTS\r\n"},
       {2, 0, 9}},
      {"parentheses count as items", {"* LIST ((((((((\r\n"}, {1, 0, 10}},
  };
  for (const auto& c : cases) {
    imap::ResponseCounter counter;
    for (const auto& piece : c.pieces) counter.feed(piece);
    EXPECT_FALSE(counter.malformed()) << c.name;
    EXPECT_EQ(counter.counts().untagged, c.expected.untagged) << c.name;
    EXPECT_EQ(counter.counts().search_results, c.expected.search_results) << c.name;
    EXPECT_EQ(counter.counts().items, c.expected.items) << c.name;
  }
}

}  // namespace
