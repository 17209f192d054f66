#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "oauth/loopback_listener.hpp"
#include "oauth/redirect_request.hpp"
#include "oauth_test_browser.hpp"

namespace {

using namespace std::chrono_literals;
using namespace mail::oauth;

// Passed as the expected state; a redirect counts only when its state equals this text exactly.
constexpr const char* kState = "q2Y_wn4-Z7e3X9bqVt0mAA";

using oauth_test::connect_to;
using oauth_test::get;
using oauth_test::send_request;

TEST(WaitForRedirect, OutcomesOfTheBrowsersRequests) {
  // In the cleaning case, CR, LF, ESC and the two-byte U+0085 are dropped, leaving "ab[31mc" (7
  // characters). The 93 'e's that follow bring the error text to 100 characters after the
  // "authorization denied: " prefix, so the rest of the 300 is cut.
  const std::string long_error = std::string(300, 'e');
  struct Case {
    const char* name;
    std::vector<std::string> requests;
    std::vector<std::string_view> replies;  // the page message each request gets
    std::expected<std::string, std::string> outcome;
  };
  // Placed after this padding, the state falls outside the 4096 bytes read, so the code arrives
  // without it and is a mismatch. Placed before the padding, the same request is accepted.
  const std::string padding(5000, 'p');
  // The state is checked for error answers as well as codes, so an error sent with a wrong or
  // missing state ends in a mismatch, not with its own text. The code "4%2FabC" is percent-decoded
  // to "4/abC".
  const Case cases[] = {
      {"code with the right state",
       {get(std::string("/oauth?code=4%2FabC&state=") + kState)},
       {kReplySignedIn},
       "4/abC"},
      {"code with another state",
       {get("/oauth?code=abc&state=forged")},
       {kReplyStateMismatch},
       std::unexpected("authorization state mismatch (possible CSRF)")},
      {"code without state",
       {get("/oauth?code=abc")},
       {kReplyStateMismatch},
       std::unexpected("authorization state mismatch (possible CSRF)")},
      {"error with the right state",
       {get(std::string("/oauth?error=access_denied&state=") + kState)},
       {kReplyFailed},
       std::unexpected("authorization denied: access_denied")},
      {"error and code with the right state",
       {get(std::string("/oauth?code=abc&error=access_denied&state=") + kState)},
       {kReplyFailed},
       std::unexpected("authorization denied: access_denied")},
      {"error with another state (any local page can send one)",
       {get("/oauth?error=Your+account+is+locked.+Call+555-0100&state=forged")},
       {kReplyStateMismatch},
       std::unexpected("authorization state mismatch (possible CSRF)")},
      {"error without state",
       {get("/oauth?error=access_denied")},
       {kReplyStateMismatch},
       std::unexpected("authorization state mismatch (possible CSRF)")},
      {"error text is cleaned and cut",
       {get("/oauth?error=a%0D%0Ab%1B%5B31m%C2%85c" + long_error + "&state=" + kState)},
       {kReplyFailed},
       std::unexpected("authorization denied: ab[31mc" + long_error.substr(0, 93))},
      {"icon request first, then the redirect",
       {get("/favicon.ico"), get(std::string("/oauth?code=xyz&state=") + kState)},
       {kReplyWaiting, kReplySignedIn},
       "xyz"},
      {"connection that sends nothing, then the redirect",
       {"", get(std::string("/oauth?code=xyz&state=") + kState)},
       {kReplyWaiting, kReplySignedIn},
       "xyz"},
      {"state beyond the first 4096 bytes is not seen",
       {get("/oauth?code=abc&pad=" + padding + "&state=" + kState)},
       {kReplyStateMismatch},
       std::unexpected("authorization state mismatch (possible CSRF)")},
      {"request over 4096 bytes judged on its start",
       {get(std::string("/oauth?code=abc&state=") + kState + "&pad=" + padding)},
       {kReplySignedIn},
       "abc"},
  };
  // A new listener for each case keeps one case's connections or result from reaching the next.
  for (const Case& c : cases) {
    auto listener = bind_loopback_listener();
    ASSERT_TRUE(listener) << listener.error();
    const std::uint16_t port = listener->port();
    // The lambda refers to the listener; waiting.get() below completes before the listener is
    // destroyed at the end of the iteration.
    auto waiting =
        std::async(std::launch::async, [&] { return wait_for_redirect(*listener, kState, 10s); });
    // Requests go out one after another and each reply is read in full, so the listener sees them
    // in the listed order. An empty request string is a connection that sends nothing.
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
      const std::string reply = send_request(port, c.requests[i]);
      // Each reply must equal, byte for byte, the whole page redirect_reply builds for the
      // expected message.
      EXPECT_EQ(reply, redirect_reply(c.replies[i])) << c.name << " request " << i;
    }
    const auto outcome = waiting.get();
    // On a mismatch, the message prints either the code or the error text so the wrong outcome is
    // readable.
    EXPECT_EQ(outcome, c.outcome) << c.name << ": "
                                  << (outcome ? *outcome : "error " + outcome.error());
  }
}

TEST(WaitForRedirect, GivesUpAtTheTimeLimit) {
  auto listener = bind_loopback_listener();
  ASSERT_TRUE(listener);
  // Timed with a steady clock: the wait must last at least the 300 ms limit and end well under 3
  // s, so it neither returns early nor hangs.
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = wait_for_redirect(*listener, kState, 300ms);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "timed out waiting for the sign-in redirect");
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
}

TEST(WaitForRedirect, IconRequestsDoNotEndTheWait) {
  auto listener = bind_loopback_listener();
  ASSERT_TRUE(listener);
  const std::uint16_t port = listener->port();
  auto waiting =
      std::async(std::launch::async, [&] { return wait_for_redirect(*listener, kState, 700ms); });
  // The icon request gets the waiting page, and the wait goes on until the 700 ms limit, so the
  // result is the timeout error.
  EXPECT_EQ(send_request(port, get("/favicon.ico")), redirect_reply(kReplyWaiting));
  EXPECT_EQ(waiting.get().error(), "timed out waiting for the sign-in redirect");
}

TEST(LoopbackListener, BindsTheLoopbackAddressOnly) {
  auto listener = bind_loopback_listener();
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_NE(listener->port(), 0);
  EXPECT_EQ(loopback_redirect_uri(listener->port()),
            "http://127.0.0.1:" + std::to_string(listener->port()) + "/oauth");

  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // getsockname on the listener's descriptor reads back the address actually bound, which must be
  // INADDR_LOOPBACK, not a wildcard address.
  ASSERT_EQ(::getsockname(listener->fd(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);

  // Another address of this machine does not reach it.
  EXPECT_EQ(connect_to("127.0.0.2", listener->port()), -1);
  // connect_to returns -1 on failure and a descriptor otherwise; the descriptor is closed here.
  const int reached = connect_to("127.0.0.1", listener->port());
  EXPECT_GE(reached, 0);
  if (reached >= 0) ::close(reached);

  // Two listeners get two ports.
  auto second = bind_loopback_listener();
  ASSERT_TRUE(second);
  EXPECT_NE(second->port(), listener->port());
}

}  // namespace
