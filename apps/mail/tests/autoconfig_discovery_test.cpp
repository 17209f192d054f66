// Provider discovery against an HTTPS mock on loopback: every discovery host name is mapped to
// the mock and served with a certificate of the per-run test CA, so the requests, their order
// and their refusals are the real ones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "autoconfig/discovery.hpp"
#include "autoconfig/discovery_task.hpp"
#include "autoconfig/provider_presets.hpp"
#include "support/poll.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace mail::autoconfig {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every host the discovery may contact. The same list feeds the certificate's subjectAltName and
// the loopback host map in options(), so a host added here is both trusted and routed to the mock.
const std::vector<std::string> kHosts = {
    "autoconfig.corp.test", "corp.test",  "autoconfig.zoho.test", "zoho.test",
    "autoconfig-db.test",   "dns.google", "cloudflare-dns.com"};

// The three document paths the mock can answer: the autoconfig host, the domain's well-known path
// and the database entry for corp.test.
constexpr const char* kAutoconfigPath = "/mail/config-v1.1.xml";
constexpr const char* kWellKnownPath = "/.well-known/autoconfig/mail/config-v1.1.xml";
constexpr const char* kDatabasePath = "/v1.1/corp.test";

struct ServerCertificate {
  fs::path cert;
  fs::path key;
};

// A server certificate of the test CA naming every discovery host.
const ServerCertificate& discovery_certificate() {
  // Statics make the certificate once per process and share it among all mocks; the directory
  // lives until exit, so the files stay readable.
  static std::once_flag once;
  static test_support::TempDir dir;
  static ServerCertificate made;
  std::call_once(once, [] {
    const auto& ca = test_support::test_certificates();
    std::string names;
    // Builds "DNS:host1,DNS:host2,…"; only the first entry has no leading comma.
    for (const std::string& host : kHosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
    const fs::path ext = dir / "server.ext";
    // One shell run writes the extension file, makes a key and a signing request, and signs them
    // with the test CA for two days. Output is discarded, and only the exit status is checked.
    const std::string command =
        "cd '" + dir.path().string() + "' && printf '%s\\n' 'basicConstraints=CA:FALSE' " +
        "'extendedKeyUsage=serverAuth' 'subjectAltName=" + names + "' > server.ext && " +
        "openssl req -newkey rsa:2048 -nodes -subj /CN=corp.test -keyout server.key " +
        "-out server.csr >/dev/null 2>&1 && openssl x509 -req -in server.csr -CA '" +
        ca.ca_cert.string() + "' -CAkey '" + (ca.dir / "ca.key").string() +
        "' -CAcreateserial -CAserial ca.srl -days 2 -extfile server.ext -out server.crt " +
        ">/dev/null 2>&1";
    // A throw leaves the once_flag unset, so std::call_once lets a later call try again.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("certificate not made");
    made = {dir / "server.crt", dir / "server.key"};
  });
  return made;
}

// A route is "path=json", passed to the mock as one --route argument; for example route("/x",
// {{"status", 500}}) gives "/x={\"status\":500}". body_route wraps a plain body as {"body": …}.
std::string route(const std::string& path, const nlohmann::json& answer) {
  return path + "=" + answer.dump();
}
std::string body_route(const std::string& path, const std::string& body) {
  return route(path, {{"body", body}});
}

class Mock {
 public:
  explicit Mock(const std::vector<std::string>& routes) {
    const ServerCertificate& cert = discovery_certificate();
    // The mock serves with the shared test certificate and is given a lifetime of 120, and each
    // route becomes a --route pair after these arguments.
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        (test_support::source_dir() / "tests/servers/https_mock.py").string(),
        "--cert",
        cert.cert.string(),
        "--key",
        cert.key.string(),
        "--lifetime",
        "120"};
    for (const std::string& r : routes) {
      argv.push_back("--route");
      argv.push_back(r);
    }
    process_ = std::make_unique<test_support::ServerProcess>(std::move(argv));
  }

  // System trust is off and only the test CA is added, so only certificates it signed are
  // accepted. Every discovery host resolves to loopback on the mock's single port, and the
  // database points at a host the certificate names.
  DiscoveryOptions options(std::chrono::milliseconds budget = 10s) const {
    DiscoveryOptions o;
    o.tls.use_system_trust = false;
    o.tls.extra_ca_file = test_support::test_certificates().ca_cert;
    for (const std::string& host : kHosts) o.tls.host_map[host] = "127.0.0.1";
    o.https_port = static_cast<std::uint16_t>(process_->port());
    o.autoconfig_database = "https://autoconfig-db.test";
    o.budget = budget;
    return o;
  }

  // Each request as "host path?query".
  std::vector<nlohmann::json> requests() {
    std::vector<nlohmann::json> out;
    // Only lines starting "REQUEST " are kept; the JSON after that 8-character prefix is parsed,
    // and every other line the mock prints is dropped.
    for (const std::string& line : process_->drain_lines()) {
      if (line.starts_with("REQUEST ")) out.push_back(nlohmann::json::parse(line.substr(8)));
    }
    return out;
  }

 private:
  std::unique_ptr<test_support::ServerProcess> process_;
};

// Cuts at the last colon: "corp.test:8443" gives "corp.test". With no colon, rfind yields npos and
// the whole string is kept.
std::string host_only(const std::string& host_header) {
  return host_header.substr(0, host_header.rfind(':'));
}

// A minimal client config with IMAP on 993 over SSL and SMTP on 587 with STARTTLS; an empty
// smtp_host leaves an empty hostname element.
std::string config_document(const std::string& imap_host, const std::string& smtp_host) {
  return "<clientConfig version=\"1.1\"><emailProvider id=\"corp.test\">"
         "<incomingServer type=\"imap\"><hostname>" +
         imap_host +
         "</hostname><port>993</port><socketType>SSL</socketType></incomingServer>"
         "<outgoingServer type=\"smtp\"><hostname>" +
         smtp_host +
         "</hostname><port>587</port><socketType>STARTTLS</socketType></outgoingServer>"
         "</emailProvider></clientConfig>";
}

// The settings that config_document yields for this IMAP host with smtp.corp.test, on the same two
// ports.
DiscoveredSettings found(const std::string& imap_host) {
  DiscoveredSettings s;
  s.imap_host = imap_host;
  s.smtp_host = "smtp.corp.test";
  s.imap_port = 993;
  s.smtp_port = 587;
  return s;
}

// A DNS-over-HTTPS JSON reply with Status 0 and one answer of type 15 (MX); `exchanger` carries
// the preference and the host, as in "10 aspmx.l.google.com.".
std::string mx_answer(const std::string& exchanger) {
  return nlohmann::json{{"Status", 0},
                        {"Answer", {{{"name", "corp.test."}, {"type", 15}, {"data", exchanger}}}}}
      .dump();
}

TEST(Discovery, AsksSourcesInOrderAndTakesTheFirstAnswer) {
  const std::string auto_host = "autoconfig.corp.test " + std::string(kAutoconfigPath);
  const std::string known_host = "corp.test " + std::string(kWellKnownPath);
  const std::string database = "autoconfig-db.test " + std::string(kDatabasePath);
  const std::string first_resolver = "dns.google /resolve";
  const std::string second_resolver = "cloudflare-dns.com /dns-query";

  struct Case {
    std::string name;
    std::string email;
    std::vector<std::string> routes;
    std::optional<DiscoveredSettings> expected;
    std::vector<std::string> asked;
  };
  // Each case gives the mock's routes, the settings expected back and every request the run must
  // make, in order.
  const Case cases[] = {
      {"autoconfig host answers",
       "alice@corp.test",
       {body_route(kAutoconfigPath, config_document("imap.a.test", "smtp.corp.test"))},
       found("imap.a.test"),
       {auto_host}},
      {"not found moves on to the well-known path",
       "alice@corp.test",
       {body_route(kWellKnownPath, config_document("imap.b.test", "smtp.corp.test"))},
       found("imap.b.test"),
       {auto_host, known_host}},
      {"empty outgoing host moves on to the next URL",
       "alice@corp.test",
       {body_route(kAutoconfigPath, config_document("imap.x.test", "")),
        route(kWellKnownPath, {{"status", 500}, {"body", "oops"}}),
        body_route(kDatabasePath, config_document("imap.c.test", "smtp.corp.test"))},
       found("imap.c.test"),
       {auto_host, known_host, database}},
      {"malformed document moves on",
       "alice@corp.test",
       {body_route(kAutoconfigPath, "<clientConfig><incomingServer type=\"imap\"><hostname>"),
        body_route(kWellKnownPath, config_document("imap.d.test", "smtp.corp.test"))},
       found("imap.d.test"),
       {auto_host, known_host}},
      {"redirect to http is refused",
       "alice@corp.test",
       {route(kAutoconfigPath, {{"kind", "redirect"}, {"location", "http://corp.test/plain.xml"}}),
        body_route(kWellKnownPath, config_document("imap.e.test", "smtp.corp.test"))},
       found("imap.e.test"),
       {auto_host, known_host}},
      {"body over 1 MiB is dropped",
       "alice@corp.test",
       {route(kAutoconfigPath, {{"kind", "oversize"}, {"size", 2 * 1024 * 1024}}),
        route(kWellKnownPath,
              {{"kind", "oversize"}, {"size", 1024 * 1024 + 1}, {"content_length", false}}),
        body_route(kDatabasePath, config_document("imap.f.test", "smtp.corp.test"))},
       found("imap.f.test"),
       {auto_host, known_host, database}},
      {"MX records at the first resolver",
       "alice@corp.test",
       {body_route("/resolve", mx_answer("10 aspmx.l.google.com."))},
       provider_preset_servers(KnownProvider::Google),
       {auto_host, known_host, database, first_resolver}},
      {"first resolver fails, second answers",
       "alice@corp.test",
       {route("/resolve", {{"status", 503}, {"body", mx_answer("1 mx.fastmail.com")}}),
        body_route("/dns-query", mx_answer("0 corp-test.mail.protection.outlook.com."))},
       provider_preset_servers(KnownProvider::Microsoft),
       {auto_host, known_host, database, first_resolver, second_resolver}},
      {"nothing anywhere",
       "alice@corp.test",
       {body_route("/resolve", mx_answer("10 mx.corp.test."))},
       std::nullopt,
       {auto_host, known_host, database, first_resolver, second_resolver}},
      {"guess comes before the resolvers",
       "alice@zoho.test",
       {},
       guess_servers_for_domain("zoho.test"),
       {"autoconfig.zoho.test " + std::string(kAutoconfigPath),
        "zoho.test " + std::string(kWellKnownPath), "autoconfig-db.test /v1.1/zoho.test"}},
      {"domain that is not a DNS name asks nobody but still gets its guess",
       "alice@gmx.corp.test:8443/p?",
       {body_route(kAutoconfigPath, config_document("imap.a.test", "smtp.corp.test"))},
       guess_servers_for_domain("gmx.corp.test"),
       {}},
  };
  for (const Case& c : cases) {
    // A new mock for each case, so its request log holds only that case's run. The cancel flag is
    // never set here.
    Mock mock(c.routes);
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(discover_provider_settings(c.email, cancel, mock.options()), c.expected) << c.name;
    std::vector<std::string> asked;
    // Each request is reduced to its host, without port, and its path, then compared in order with
    // the expected list.
    for (const auto& request : mock.requests()) {
      asked.push_back(host_only(request["headers"]["host"]) + " " +
                      request["path"].get<std::string>());
    }
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

// The "+" and "@" must be percent-encoded in the query of both autoconfig requests. Four requests
// are made in all; the third, to the database, has its query left unchecked.
TEST(Discovery, RequestsCarryTheEncodedAddressAndTheUserAgent) {
  Mock mock({body_route("/resolve", mx_answer("5 mx01.mail.icloud.com."))});
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(discover_provider_settings("a+b@corp.test", cancel, mock.options()),
            provider_preset_servers(KnownProvider::iCloud));
  const auto requests = mock.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0]["query"], "emailaddress=a%2Bb%40corp.test");
  EXPECT_EQ(requests[1]["query"], "emailaddress=a%2Bb%40corp.test");
  EXPECT_EQ(requests[3]["query"], "name=corp.test&type=MX");
  for (const auto& request : requests) {
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["headers"]["user-agent"], "Zelk Mail");
  }
}

TEST(Discovery, ResolversAreAskedForJsonByHeader) {
  // The first resolver refuses with 503, so both resolvers are asked and both requests can be
  // checked.
  Mock mock({route("/resolve", {{"status", 503}, {"body", "busy"}}),
             body_route("/dns-query", mx_answer("10 aspmx.l.google.com."))});
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(discover_provider_settings("alice@corp.test", cancel, mock.options()),
            provider_preset_servers(KnownProvider::Google));
  std::vector<nlohmann::json> resolver_requests;
  for (auto& request : mock.requests()) {
    if (request["path"] == "/resolve" || request["path"] == "/dns-query") {
      resolver_requests.push_back(std::move(request));
    }
  }
  ASSERT_EQ(resolver_requests.size(), 2u);
  for (const auto& request : resolver_requests) {
    EXPECT_EQ(request["query"], "name=corp.test&type=MX") << request["path"];
    EXPECT_EQ(request["headers"]["accept"], "application/dns-json") << request["path"];
  }
}

// A 400 ms budget against a 30-second stall. The upper bound shows the stall does not hold the
// run, and the lower bound allows a little slack before the budget.
TEST(Discovery, BudgetEndsAStalledRun) {
  Mock mock({route(kAutoconfigPath, {{"kind", "stall"}, {"seconds", 30}})});
  const std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  EXPECT_EQ(discover_provider_settings("alice@corp.test", cancel, mock.options(400ms)),
            std::nullopt);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 350ms);  // the last request may give up a moment before the budget
  EXPECT_LT(took, 1500ms);
}

TEST(Discovery, CancelEndsARunAtThePollThatSeesIt) {
  Mock mock({route(kAutoconfigPath, {{"kind", "stall"}, {"seconds", 30}})});
  std::atomic<bool> cancel{false};
  DiscoveryOptions options = mock.options();
  // A clock that stands still, so only the cancel can end the run; it is set at the sixth
  // reading, while the first request stalls. A run still waiting after that would read again.
  int readings = 0;
  // Each clock reading is counted and returns a fixed time, so the budget never runs out; the
  // sixth reading sets the cancel flag.
  options.now = [&] {
    if (++readings == 6) cancel.store(true);
    return Clock::time_point{};
  };
  EXPECT_EQ(discover_provider_settings("alice@corp.test", cancel, options), std::nullopt);
  // Exactly six readings means the run ended at the poll that saw the cancel, without reading the
  // clock again.
  EXPECT_EQ(readings, 6);
}

TEST(Discovery, WorkerSendsOneResultAndDroppingTheTaskCancels) {
  Mock mock({body_route(kAutoconfigPath, config_document("imap.a.test", "smtp.corp.test"))});
  StoredConfig form;
  form.email = "alice@corp.test";
  // The address is given with surrounding spaces; the target and the form must come back unchanged
  // on the task.
  auto task = start_discovery("  alice@corp.test ", EditAccount{2}, form, mock.options());
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->target, SetupTarget(EditAccount{2}));
  EXPECT_EQ(task->config, form);
  // One result arrives within 10 s; the channel must then report disconnected within 1 s, so no
  // second result follows.
  EXPECT_EQ(task->result.recv_for(10s), DiscoveryResult(found("imap.a.test")));
  std::optional<DiscoveryResult> more;
  EXPECT_TRUE(test_support::poll_until(
      [&] { return task->result.try_recv(more) == base::TryRecv::disconnected; }, 1s));

  Mock stalled({route(kAutoconfigPath, {{"kind", "stall"}, {"seconds", 30}})});
  auto running = start_discovery("alice@corp.test", AddAccount{}, form, stalled.options());
  ASSERT_TRUE(running) << running.error();
  // The shared cancel flag is taken before the task is moved into a block and destroyed there;
  // afterwards the flag must read true.
  const auto flag = running->cancel.shared();
  { auto dropped = std::move(*running); }
  EXPECT_TRUE(flag->load());
}

}  // namespace
}  // namespace mail::autoconfig
