/*
 * Runs BlockingClient against a local HTTPS server process started from
 * tests/servers/https_mock.py with the test certificates. The server logs each request it receives
 * as a line that drain_lines hands back, so each test checks both the client's result and what, if
 * anything, reached the server. One server serves the whole fixture; the TLS 1.1 and wrong-issuer
 * tests start their own. The client trusts the test CA and maps only localhost to 127.0.0.1.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

using namespace std::chrono_literals;
using zelk_net::http::BlockingClient;
using zelk_net::http::ClientOptions;

enum class Tls { Current, OnlyVersion11 };

// rogue picks a certificate not issued by the test CA; each route string is passed as its own
// --route argument, and routes are moved out, so the vector is consumed.
std::unique_ptr<test_support::ServerProcess> start_mock(bool rogue, std::vector<std::string> routes,
                                                        Tls tls = Tls::Current) {
  const auto& certs = test_support::test_certificates();
  std::vector<std::string> argv = {
      "/usr/bin/python3",
      (test_support::source_dir() / "tests/servers/https_mock.py").string(),
      "--cert",
      (rogue ? certs.rogue_cert : certs.server_cert).string(),
      "--key",
      (rogue ? certs.rogue_key : certs.server_key).string(),
      "--lifetime",
      "120"};
  if (tls == Tls::OnlyVersion11) argv.push_back("--tls11-only");
  for (auto& route : routes) {
    argv.push_back("--route");
    argv.push_back(std::move(route));
  }
  return std::make_unique<test_support::ServerProcess>(std::move(argv));
}

ClientOptions test_options() {
  ClientOptions options;
  options.tls.extra_ca_file = test_support::test_certificates().ca_cert;
  options.tls.host_map["localhost"] = "127.0.0.1";
  options.total_timeout = 10s;
  return options;
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // /big sends 70000 bytes with and without an announced length so both size checks against a
    // 65536-byte cap are hit; /exact sends exactly 65536; /stall holds for 30 seconds.
    server_ = start_mock(
        false, {
                   R"(/hello={"body":"hi there","headers":{"Content-Type":"text/plain"}})",
                   R"(/form={"method":"POST","body":"{\"ok\":true}"})",
                   R"(/big={"kind":"oversize","size":70000})",
                   R"(/big-unannounced={"kind":"oversize","size":70000,"content_length":false})",
                   R"(/exact={"kind":"oversize","size":65536})",
                   R"(/to-http={"kind":"redirect","location":"http://localhost:1/hello"})",
                   R"(/loop={"kind":"redirect","location":"/loop"})",
                   R"(/post-307={"kind":"redirect","status":307,"location":"/form"})",
                   R"(/post-302={"kind":"redirect","status":302,"location":"/form"})",
                   R"(/stall={"kind":"stall","seconds":30})",
                   R"(/garbage={"kind":"malformed","raw":"NOT HTTP AT ALL\r\n\r\n"})",
               });
    // Kept static so url() can build addresses inside test bodies and case tables.
    port_ = server_->port();
  }
  static void TearDownTestSuite() { server_.reset(); }

  static std::string url(const std::string& path) {
    return "https://localhost:" + std::to_string(port_) + path;
  }

  static inline std::unique_ptr<test_support::ServerProcess> server_;
  static inline int port_ = 0;
};

TEST_F(HttpClientTest, GetAndFormPostReachTheServerAsSent) {
  auto client = BlockingClient::build(test_options());
  ASSERT_TRUE(client) << client.error();

  auto got = client->get(url("/hello?x=1"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "hi there");
  EXPECT_EQ(got->content_type, "text/plain");

  // The second pair needs escaping in key and value alike: space, &, =, / and the two UTF-8 bytes
  // of ü, as the expected body shows.
  const zelk_net::FormPair form[] = {{"grant_type", "refresh_token"}, {"a b", "c&d=e/ü"}};
  auto posted = client->post_form(url("/form"), form);
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_EQ(posted->body, R"({"ok":true})");

  // The lines come in sending order, GET first; the server logs header names in lower case.
  // Checking lines[0] assumes earlier tests drained their own lines.
  const auto lines = server_->drain_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("method": "GET", "path": "/hello", "query": "x=1")"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(R"("user-agent": "ZelkMail/0.1")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("content-type": "application/x-www-form-urlencoded")"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[1].find(R"("body": "grant_type=refresh_token&a%20b=c%26d%3De%2F%C3%BC")"),
            std::string::npos)
      << lines[1];
}

TEST_F(HttpClientTest, ExtraHeadersArriveAndUnsafeOnesAreRefused) {
  using zelk_net::http::Header;
  auto client = BlockingClient::build(test_options());
  ASSERT_TRUE(client) << client.error();

  // An empty value must still be sent, since only CR, LF and NUL make a value unsafe.
  const Header sent[] = {{"accept", "application/dns-json"}, {"X-Empty", ""}};
  auto got = client->get(url("/hello"), sent);
  ASSERT_TRUE(got) << got.error();
  auto lines = server_->drain_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("accept": "application/dns-json")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("x-empty": "")"), std::string::npos) << lines[0];

  struct Case {
    const char* name;
    Header header;
    const char* error_part;
  };
  // Each case must be refused before any byte is sent; a bad value gives 'control' and a bad name
  // 'not a token', and CR LF in a name counts as a name fault.
  const Case cases[] = {
      {"CR LF in the value splits the request", {"accept", "a\r\nHost: elsewhere"}, "control"},
      {"bare LF in the value", {"accept", "a\nX: y"}, "control"},
      {"NUL in the value", {"accept", std::string("a\0b", 3)}, "control"},
      {"empty name", {"", "v"}, "not a token"},
      {"colon in the name", {"X:Y", "v"}, "not a token"},
      {"space in the name", {"X Y", "v"}, "not a token"},
      {"CR LF in the name", {"X\r\nY", "v"}, "not a token"},
      {"NUL in the name", {std::string("X\0Y", 3), "v"}, "not a token"},
  };
  for (const Case& c : cases) {
    const Header one[] = {c.header};
    const auto result = client->get(url("/hello"), one);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos)
        << c.name << ": " << result.error();
  }
  lines = server_->drain_lines();
  // The message is built only when the check fails, that is when lines is not empty, so front()
  // has an element.
  EXPECT_TRUE(lines.empty()) << "refused header still sent: " << lines.front();
}

TEST_F(HttpClientTest, RefusedRequests) {
  struct Case {
    const char* name;
    std::string url;
    std::chrono::milliseconds timeout;
    const char* error_part;
  };
  // Both unmapped hosts and the target of /to-http point at /hello, which lets the final loop
  // prove none of them was contacted.
  const Case cases[] = {
      {"body over the cap, announced", url("/big"), 10s, "larger than 65536 bytes"},
      {"body over the cap, unannounced", url("/big-unannounced"), 10s, "larger than 65536 bytes"},
      {"redirect from https to http", url("/to-http"), 10s, "non-https"},
      {"endless redirects", url("/loop"), 10s, "too many redirects"},
      {"host missing from the map", "https://elsewhere.test:" + std::to_string(port_) + "/hello",
       10s, "not reachable"},
      {"address missing from the map", "https://127.0.0.1:" + std::to_string(port_) + "/hello", 10s,
       "not reachable"},
      {"scheme other than http(s)", "ftp://localhost:" + std::to_string(port_) + "/hello", 10s,
       "unsupported URL scheme"},
      {"control character in the URL", url("/hello\r\nX: y"), 10s, "control character"},
      {"stalled server", url("/stall"), 1500ms, "timed out"},
      {"answer that is not HTTP", url("/garbage"), 10s, "failed"},
  };
  for (const Case& c : cases) {
    ClientOptions options = test_options();
    // The 64 KiB cap is the 65536 bytes named in the expected error text.
    options.max_body_bytes = 64 * 1024;
    options.total_timeout = c.timeout;
    auto client = BlockingClient::build(options);
    ASSERT_TRUE(client);
    // Every refusal must come well inside 8 seconds; the stalled server holds for 30, so only the
    // 1500 ms total limit can end that case in time.
    const auto started = std::chrono::steady_clock::now();
    const auto result = client->get(c.url);
    // The message is built only when a response came back, so result->status has a value there.
    ASSERT_FALSE(result) << c.name << ": got status " << result->status;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos)
        << c.name << ": " << result.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << c.name;
  }
  // Neither refused host nor the downgrade target was ever contacted.
  for (const auto& line : server_->drain_lines()) {
    EXPECT_EQ(line.find(R"("path": "/hello")"), std::string::npos) << line;
  }
}

// A form POST carries credentials; following its redirect would hand them to the target.
TEST_F(HttpClientTest, RedirectOfAFormPostIsNotFollowed) {
  auto client = BlockingClient::build(test_options());
  ASSERT_TRUE(client) << client.error();
  // Empties the shared log so the check below sees only this test's requests.
  server_->drain_lines();
  const zelk_net::FormPair form[] = {{"refresh_token", "rt-secret"}};
  // Both a 307, which keeps the method, and a 302 must be refused alike, with the host named in
  // the error.
  for (const char* path : {"/post-307", "/post-302"}) {
    const auto result = client->post_form(url(path), form);
    ASSERT_FALSE(result) << path << " gave status " << result->status;
    EXPECT_EQ(result.error(), "refused to follow a redirect of a form POST from localhost") << path;
  }
  for (const auto& line : server_->drain_lines())
    EXPECT_EQ(line.find(R"("path": "/form")"), std::string::npos) << line;
}

// Its own server offers only TLS 1.1, so the handshake fails, no request is logged and the error
// is the generic failure text.
TEST(HttpClientTls, ServerWithoutTls12IsRefusedBeforeTheRequest) {
  const auto server = start_mock(false, {R"(/hello={"body":"hi"})"}, Tls::OnlyVersion11);
  auto client = BlockingClient::build(test_options());
  ASSERT_TRUE(client) << client.error();
  const auto result = client->get("https://localhost:" + std::to_string(server->port()) + "/hello");
  ASSERT_FALSE(result) << "got status " << result->status;
  EXPECT_NE(result.error().find("request to localhost failed"), std::string::npos)
      << result.error();
  EXPECT_TRUE(server->drain_lines().empty());
}

TEST_F(HttpClientTest, BodyOfExactlyTheCapIsKept) {
  ClientOptions options = test_options();
  // The body equals the cap, showing the cap is inclusive: only a longer body is refused.
  options.max_body_bytes = 65536;
  auto client = BlockingClient::build(options);
  auto got = client->get(url("/exact"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->body.size(), 65536u);
}

TEST_F(HttpClientTest, CancellationEndsAStalledRequest) {
  std::atomic<bool> cancel{false};
  ClientOptions options = test_options();
  options.cancel = &cancel;
  auto client = BlockingClient::build(options);
  // jthread joins when the scope ends, and being declared after cancel it is destroyed first, so
  // its reference to cancel never dangles.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  // The server stalls 30 seconds and the limit is 10, so finishing within 5 seconds needs the flag
  // set at 300 ms; the error text tells cancellation apart from a timeout.
  const auto result = client->get(url("/stall"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "request cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The server's certificate comes from another issuer; it must be refused both with the test CA
// added and with system trust alone, and an empty log shows the refusal came before any request.
TEST(HttpClientTrust, CertificateFromAnotherIssuerIsRefused) {
  auto rogue = start_mock(true, {R"(/hello={"body":"hi"})"});
  const std::string url = "https://localhost:" + std::to_string(rogue->port()) + "/hello";

  auto with_test_ca = BlockingClient::build(test_options());
  auto refused = with_test_ca->get(url);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("failed"), std::string::npos) << refused.error();

  ClientOptions system_only = test_options();
  // Clearing the extra file leaves system trust only, which build still accepts.
  system_only.tls.extra_ca_file.clear();
  auto client = BlockingClient::build(system_only);
  ASSERT_TRUE(client);
  EXPECT_FALSE(client->get(url));
  for (const auto& line : rogue->drain_lines()) ADD_FAILURE() << "request sent: " << line;
}

TEST(HttpClientBuild, OptionsThatCannotWorkAreRefused) {
  struct Case {
    const char* name;
    void (*change)(ClientOptions&);
  };
  // Each case breaks one field of otherwise working options, and build must refuse every one.
  const Case cases[] = {
      {"no time limit", [](ClientOptions& o) { o.total_timeout = 0ms; }},
      {"no body cap", [](ClientOptions& o) { o.max_body_bytes = 0; }},
      {"missing CA file", [](ClientOptions& o) { o.tls.extra_ca_file = "/nonexistent/ca.pem"; }},
      {"no trust at all",
       [](ClientOptions& o) {
         // With both trust sources off there is nothing to check a chain against.
         o.tls.use_system_trust = false;
         o.tls.extra_ca_file.clear();
       }},
      {"control character in the user agent", [](ClientOptions& o) { o.user_agent = "a\r\nb"; }},
  };
  for (const Case& c : cases) {
    ClientOptions options = test_options();
    c.change(options);
    EXPECT_FALSE(BlockingClient::build(options)) << c.name;
  }
}

}  // namespace
