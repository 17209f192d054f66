/*
 * Drives the OAuth sign-in and token refresh against a mock HTTPS token endpoint. The fixture
 * starts one Python server for the whole suite, with a fixed set of routes, and the server logs
 * what it receives as lines. SetUp drains that log before each test so received() reports only
 * that test's requests. transport() points the token endpoint at one route, adds the test CA and
 * maps localhost to 127.0.0.1. A scripted browser takes the authorization URL and makes the
 * redirect request. The tests then inspect that URL, the pages the browser got and the form body
 * the endpoint received.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net/form_encoding.hpp"
#include "oauth/pkce.hpp"
#include "oauth/redirect_request.hpp"
#include "oauth/sign_in.hpp"
#include "oauth/token_endpoint.hpp"
#include "oauth/token_time.hpp"
#include "oauth_test_browser.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

using namespace std::chrono_literals;
using namespace mail::oauth;
using mail::OAuthTokens;

// The token endpoint stands on a loopback HTTPS server reached as "localhost" through the host
// map, with the per-run CA as the only addition to the trust store.
class OAuthSignInTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. The server and its port are shared by all of them through
  // the static server_.
  static void SetUpTestSuite() {
    const auto& certs = test_support::test_certificates();
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        (test_support::source_dir() / "tests/servers/https_mock.py").string(),
        "--cert",
        certs.server_cert.string(),
        "--key",
        certs.server_key.string(),
        "--lifetime",
        "120"};
    // Each route is "path=" followed by JSON: a body with an optional method or status, an
    // oversize answer of a given size, or a redirect with its status and location. Together they
    // cover a full answer, an expiry given as text, and refresh answers with and without a new
    // refresh token. They also cover error answers, a 70000-byte answer and two redirects.
    const char* routes[] = {
        R"(/token={"method":"POST","body":"{\"access_token\":\"at-1\",\"refresh_token\":\"rt-1\",\"expires_in\":3599,\"token_type\":\"Bearer\"}"})",
        R"(/token-string-expiry={"body":"{\"access_token\":\"at-2\",\"expires_in\":\"3599\"}"})",
        R"(/refresh-keep={"body":"{\"access_token\":\"at-3\",\"expires_in\":3600}"})",
        R"(/refresh-new={"body":"{\"access_token\":\"at-4\",\"refresh_token\":\"rt-new\",\"expires_in\":3600}"})",
        R"(/rejected={"status":400,"body":"{\"error\":\"invalid_grant\",\"error_description\":\"Bad Request\"}"})",
        R"(/rejected-long={"status":400,"body":"\u001b[2J\r\nzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"})",
        R"(/huge={"kind":"oversize","size":70000})",
        R"(/to-http={"kind":"redirect","status":307,"location":"http://localhost:1/token"})",
        R"(/to-other-host={"kind":"redirect","status":308,"location":"https://localhost/token"})",
    };
    // Each route becomes its own --route argument pair.
    for (const char* route : routes) {
      argv.push_back("--route");
      argv.push_back(route);
    }
    server_ = std::make_unique<test_support::ServerProcess>(std::move(argv));
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Drains lines left over from the previous test so its requests are not counted by the next
  // received().
  void SetUp() override { server_->drain_lines(); }

  // The token endpoint is replaced by the mock server's route on its current port. The
  // authorization URL only needs to be read back from what the browser was given.
  static OAuthTransport transport(const std::string& token_path) {
    OAuthTransport t;
    t.tls.extra_ca_file = test_support::test_certificates().ca_cert;
    t.tls.host_map["localhost"] = "127.0.0.1";
    t.endpoints =
        ProviderEndpoints{"https://accounts.test/authorize",
                          "https://localhost:" + std::to_string(server_->port()) + token_path};
    return t;
  }

  // The requests the server received since the last call.
  static std::vector<nlohmann::json> received() {
    // Only lines starting with the 8-character "REQUEST " hold a request; the JSON after that
    // prefix is parsed and other log lines are skipped.
    std::vector<nlohmann::json> requests;
    for (const auto& line : server_->drain_lines()) {
      if (line.starts_with("REQUEST ")) requests.push_back(nlohmann::json::parse(line.substr(8)));
    }
    return requests;
  }

  // Declared static inline so the suite setup and the static helpers share one server;
  // TearDownTestSuite resets it.
  static inline std::unique_ptr<test_support::ServerProcess> server_;
};

// Returns the decoded value of the first matching key in the URL's query, or an empty string when
// the key is absent. With no '?', find gives npos, npos + 1 wraps to 0, and the whole text is
// parsed as the query.
std::string query_value(const std::string& url, const std::string& key) {
  for (const auto& [k, v] :
       zelk_net::parse_form_query(std::string_view(url).substr(url.find('?') + 1))) {
    if (k == key) return v;
  }
  return {};
}

TEST_F(OAuthSignInTest, FullSignInWithAScriptedBrowser) {
  oauth_test::ScriptedBrowser browser;
  OAuthTransport t = transport("/token");
  t.open_browser = browser.opener();
  // Taken before the sign-in so obtained_at can be checked to be no earlier than the start.
  const std::uint64_t before = unix_seconds();

  const auto tokens = interactive_sign_in(MailProvider::Google, "cid-1", "ada@gmail.com", 10s, t);
  browser.finish();
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, "at-1");
  EXPECT_EQ(tokens->refresh_token, "rt-1");
  EXPECT_EQ(tokens->expires_in, 3599u);
  EXPECT_GE(tokens->obtained_at, before);
  EXPECT_FALSE(is_expired(*tokens));

  // The redirect URI carries the listener's port, which differs on every run. It is read from the
  // opened URL and reused to build the expected form body.
  const std::string redirect_uri = query_value(browser.opened_url, "redirect_uri");
  // Only the start and end of the URL are fixed; the port, code challenge and state between them
  // vary per run.
  EXPECT_TRUE(browser.opened_url.starts_with(
      "https://accounts.test/"
      "authorize?client_id=cid-1&response_type=code&redirect_uri=http%3A%2F%2F"
      "127.0.0.1%3A"))
      << browser.opened_url;
  EXPECT_TRUE(
      browser.opened_url.ends_with("&access_type=offline&prompt=consent"
                                   "&login_hint=ada%40gmail.com"))
      << browser.opened_url;
  ASSERT_EQ(browser.replies.size(), 1u);
  EXPECT_EQ(browser.replies[0], redirect_reply(kReplySignedIn));

  const auto requests = received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/token");
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
  // The form fields go in the order grant_type, client_id, redirect_uri, code, code_verifier, with
  // percent-encoded values. The code "4/code-xyz" from the redirect is posted as "4%2Fcode-xyz".
  const std::string body = requests[0]["body"];
  const std::string head = "grant_type=authorization_code&client_id=cid-1&redirect_uri=" +
                           zelk_net::encode_component(redirect_uri) +
                           "&code=4%2Fcode-xyz&code_verifier=";
  ASSERT_TRUE(body.starts_with(head)) << body;
  // The verifier sent matches the challenge the browser carried to the provider.
  const std::string verifier = body.substr(head.size());
  // 43 base64url characters carry the verifier's 32 bytes. The challenge computed from it must
  // match the one in the URL the browser opened, tying the exchange to that request.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(pkce_challenge(verifier), query_value(browser.opened_url, "code_challenge"));
  EXPECT_EQ(query_value(browser.opened_url, "state").size(), 22u);
}

TEST_F(OAuthSignInTest, IconRequestFirstAndExpiryGivenAsText) {
  oauth_test::ScriptedBrowser browser;
  // The icon request comes before the redirect, so the listener must answer it with the waiting
  // page and keep going.
  browser.before = {"/favicon.ico"};
  OAuthTransport t = transport("/token-string-expiry");
  t.open_browser = browser.opener();

  // With Microsoft and an empty hint, the URL must contain neither login_hint nor prompt=.
  const auto tokens = interactive_sign_in(MailProvider::Microsoft, "cid-2", "", 10s, t);
  browser.finish();
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, "at-2");
  EXPECT_EQ(tokens->refresh_token, "");
  // The route sends expires_in as the string "3599", which is not taken as a lifetime. The
  // lifetime becomes 0 and the tokens count as expired at once.
  EXPECT_EQ(tokens->expires_in, 0u);
  EXPECT_TRUE(is_expired(*tokens));
  EXPECT_EQ(browser.replies, (std::vector<std::string>{redirect_reply(kReplyWaiting),
                                                       redirect_reply(kReplySignedIn)}));
  EXPECT_EQ(browser.opened_url.find("login_hint"), std::string::npos);
  EXPECT_EQ(browser.opened_url.find("prompt="), std::string::npos);
}

TEST_F(OAuthSignInTest, SignInFailures) {
  {
    OAuthTransport t = transport("/token");
    // An opener that fails must stop the sign-in before any wait, with its message kept after a
    // prefix.
    t.open_browser = [](const std::string&) -> std::expected<void, std::string> {
      return std::unexpected("no display");
    };
    const auto result = interactive_sign_in(MailProvider::Google, "cid", "", 10s, t);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "could not open sign-in browser: no display");
  }
  {
    oauth_test::ScriptedBrowser browser;
    OAuthTransport t = transport("/rejected");
    t.open_browser = browser.opener();
    // The endpoint answers 400, and its body appears unchanged after the error prefix.
    const auto result = interactive_sign_in(MailProvider::Google, "cid", "", 10s, t);
    browser.finish();
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error(),
        R"(token endpoint rejected exchange: {"error":"invalid_grant","error_description":"Bad Request"})");
    // The page the browser is left on does not say signed in.
    EXPECT_EQ(browser.replies, std::vector<std::string>{redirect_reply(kReplyFailed)});
  }
  {
    // The browser never comes back: the listener gives up and no code is exchanged.
    OAuthTransport t = transport("/token");
    // This opener reports success without making any request, so only the 300 ms limit ends the
    // wait.
    t.open_browser = [](const std::string&) -> std::expected<void, std::string> { return {}; };
    const auto result = interactive_sign_in(MailProvider::Google, "cid", "", 300ms, t);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "timed out waiting for the sign-in redirect");
  }
  // Reads and discards what the server logged during these cases.
  received();
}

TEST_F(OAuthSignInTest, RefreshSendsItsFormAndKeepsTheOldRefreshToken) {
  // "/refresh-keep" answers without a refresh token, so the old "rt/old" is kept in the result.
  // The comparison reuses the result's own obtained_at because that time is not fixed.
  const auto kept =
      refresh_access_token(MailProvider::Google, "cid-1", "rt/old", transport("/refresh-keep"));
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, (OAuthTokens{"at-3", "rt/old", 3600, kept->obtained_at}));

  // "/refresh-new" answers with "rt-new", which replaces the old refresh token.
  const auto renewed =
      refresh_access_token(MailProvider::Microsoft, "cid-1", "rt/old", transport("/refresh-new"));
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_EQ(renewed->refresh_token, "rt-new");

  const auto requests = received();
  ASSERT_EQ(requests.size(), 2u);
  // Both providers post the same form, with "rt/old" percent-encoded as "rt%2Fold".
  for (const auto& request : requests) {
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["body"], "grant_type=refresh_token&client_id=cid-1&refresh_token=rt%2Fold");
  }
}

TEST_F(OAuthSignInTest, TokenEndpointAnswersThatAreRefused) {
  struct Case {
    const char* name;
    OAuthTransport transport;
    std::string expected_error;  // exact, or a part when `exact` is false
    bool exact;
  };
  // The host map names only localhost, so a request to the endpoint left after the reset cannot be
  // sent, and the error says "not reachable".
  OAuthTransport unmapped = transport("/token");
  unmapped.endpoints.reset();  // the real endpoint, which the host map does not name
  // In the long case the ESC, CR and LF are dropped from the body, leaving "[2J" and the 'z's. The
  // text after the prefix is then cut to 200 characters: 3 plus 197.
  const Case cases[] = {
      {"error answer", transport("/rejected"),
       R"(token refresh rejected: {"error":"invalid_grant","error_description":"Bad Request"})",
       true},
      {"long answer with control characters", transport("/rejected-long"),
       "token refresh rejected: [2J" + std::string(197, 'z'), true},
      {"answer over 64 KiB", transport("/huge"), "larger than 65536 bytes", false},
      // The refresh token must never be posted on to the redirect's target.
      {"307 redirect to plain http", transport("/to-http"),
       "refused to follow a redirect of a form POST", false},
      {"308 redirect to another port", transport("/to-other-host"),
       "refused to follow a redirect of a form POST", false},
      {"host outside the map", unmapped, "not reachable", false},
  };
  // Exact cases compare the whole message; the others only require the given part to appear
  // somewhere in it.
  for (const Case& c : cases) {
    const auto result = refresh_access_token(MailProvider::Google, "cid", "rt", c.transport);
    ASSERT_FALSE(result) << c.name;
    if (c.exact) {
      EXPECT_EQ(result.error(), c.expected_error) << c.name;
    } else {
      EXPECT_NE(result.error().find(c.expected_error), std::string::npos)
          << c.name << ": " << result.error();
    }
  }
}

}  // namespace
