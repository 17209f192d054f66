/*
 * Unit tests for the OAuth pieces that need no network. They cover picking a provider from a mail
 * domain, reading client ids from the environment and building the authorization URL. They also
 * cover PKCE verifiers and state values, the redirect's request line, the HTML reply pages, token
 * endpoint JSON and token expiry. Most tests run a table of cases through one function, adding
 * each case's name to failure messages.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/codec.hpp"
#include "oauth/authorization_url.hpp"
#include "oauth/pkce.hpp"
#include "oauth/provider.hpp"
#include "oauth/redirect_request.hpp"
#include "oauth/token_endpoint.hpp"
#include "oauth/token_time.hpp"
#include "support/temp_dir.hpp"

namespace {

using mail::OAuthTokens;
using namespace mail::oauth;

// Matching is on the whole domain, ignoring case. A subdomain, a trailing dot or a shortened
// suffix all give no provider.
TEST(MailProvider, RecognisesOnlyExactDomains) {
  struct Case {
    const char* domain;
    std::optional<MailProvider> expected;
  };
  const Case cases[] = {
      {"gmail.com", MailProvider::Google},
      {"GMail.COM", MailProvider::Google},
      {"googlemail.com", MailProvider::Google},
      {"outlook.com", MailProvider::Microsoft},
      {"hotmail.com", MailProvider::Microsoft},
      {"live.com", MailProvider::Microsoft},
      {"msn.com", MailProvider::Microsoft},
      {"Office365.com", MailProvider::Microsoft},
      {"mail.gmail.com", std::nullopt},
      {"gmail.com.", std::nullopt},
      {"gmail.co", std::nullopt},
      {"example.org", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(provider_from_email(c.domain), c.expected) << c.domain;
}

// An empty value and a null value both give std::nullopt, so a blank variable never becomes an
// empty client id.
TEST(MailProvider, ClientIdComesFromTheEnvironmentAndEmptyMeansNone) {
  {
    test_support::ScopedEnv google("ZELK_MAIL_GOOGLE_CLIENT_ID", "g-123");
    test_support::ScopedEnv microsoft("ZELK_MAIL_MICROSOFT_CLIENT_ID", "");
    EXPECT_EQ(provider_client_id(MailProvider::Google), "g-123");
    EXPECT_EQ(provider_client_id(MailProvider::Microsoft), std::nullopt);
  }
  test_support::ScopedEnv google("ZELK_MAIL_GOOGLE_CLIENT_ID", nullptr);
  test_support::ScopedEnv microsoft("ZELK_MAIL_MICROSOFT_CLIENT_ID", "m-9");
  EXPECT_EQ(provider_client_id(MailProvider::Google), std::nullopt);
  EXPECT_EQ(provider_client_id(MailProvider::Microsoft), "m-9");
}

// The expected URLs fix the parameter order: client_id, response_type, redirect_uri, scope,
// code_challenge, code_challenge_method, state, then provider extras, with login_hint last. Values
// are percent-encoded, '+' as %2B, '@' as %40 and a space as %20. Google adds access_type=offline
// and prompt=consent, while Microsoft asks for offline_access in its scope. An empty hint drops
// login_hint.
TEST(AuthorizationUrl, ParametersInOrderAndEncoded) {
  struct Case {
    const char* name;
    MailProvider provider;
    const char* login_hint;
    const char* expected;
  };
  const Case cases[] = {
      {"Google with a hint", MailProvider::Google, "ada+x@gmail.com",
       "https://accounts.google.com/o/oauth2/v2/auth?client_id=cid.apps%2F1&response_type=code"
       "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2Foauth&scope=https%3A%2F%2Fmail.google.com%2F"
       "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
       "&state=q2Y_wn4-Z7e3X9bqVt0mAA&access_type=offline&prompt=consent"
       "&login_hint=ada%2Bx%40gmail.com"},
      {"Google without a hint", MailProvider::Google, "",
       "https://accounts.google.com/o/oauth2/v2/auth?client_id=cid.apps%2F1&response_type=code"
       "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2Foauth&scope=https%3A%2F%2Fmail.google.com%2F"
       "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
       "&state=q2Y_wn4-Z7e3X9bqVt0mAA&access_type=offline&prompt=consent"},
      {"Microsoft with a hint", MailProvider::Microsoft, "bo b@outlook.com",
       "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=cid.apps%2F1"
       "&response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2Foauth"
       "&scope=offline_access%20https%3A%2F%2Foutlook.office.com%2FIMAP.AccessAsUser.All"
       "%20https%3A%2F%2Foutlook.office.com%2FSMTP.Send"
       "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
       "&state=q2Y_wn4-Z7e3X9bqVt0mAA&login_hint=bo%20b%40outlook.com"},
      {"Microsoft without a hint", MailProvider::Microsoft, "",
       "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=cid.apps%2F1"
       "&response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2Foauth"
       "&scope=offline_access%20https%3A%2F%2Foutlook.office.com%2FIMAP.AccessAsUser.All"
       "%20https%3A%2F%2Foutlook.office.com%2FSMTP.Send"
       "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
       "&state=q2Y_wn4-Z7e3X9bqVt0mAA"},
  };
  for (const Case& c : cases) {
    AuthorizationRequest request;
    request.provider = c.provider;
    // The endpoint is taken from provider_endpoints, so the expected host and path also check that
    // table.
    request.endpoint = provider_endpoints(c.provider).authorization;
    request.client_id = "cid.apps/1";
    request.redirect_uri = "http://127.0.0.1:5555/oauth";
    request.code_challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    request.state = "q2Y_wn4-Z7e3X9bqVt0mAA";
    request.login_hint = c.login_hint;
    EXPECT_EQ(authorization_url(request), c.expected) << c.name;
  }
}

// The version nibble of a version-4 UUID sits in its seventh byte.
bool looks_like_uuid_v4(std::string_view bytes) {
  // Byte 6's high nibble must be 4 and byte 8's top two bits must be binary 10; any length other
  // than 16 fails.
  return bytes.size() == 16 && (static_cast<unsigned char>(bytes[6]) >> 4) == 4 &&
         (static_cast<unsigned char>(bytes[8]) >> 6) == 2;
}

TEST(Pkce, FreshVerifierStateAndTheirShape) {
  // RFC 7636 appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

  // Verifiers and states share one set, so any repeat across the four rounds, of either kind,
  // fails its insert.
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    const PkcePair pair = pkce_verifier();
    // 43 unpadded base64url characters carry 258 bits, so they decode to 32 whole bytes. The two
    // 16-byte halves must each look like a version-4 UUID.
    EXPECT_EQ(pair.verifier.size(), 43u);
    EXPECT_EQ(pair.challenge.size(), 43u);
    EXPECT_EQ(pair.challenge, pkce_challenge(pair.verifier));
    const auto raw = base::base64url_decode_nopad(pair.verifier);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 32u);
    EXPECT_TRUE(looks_like_uuid_v4(raw->substr(0, 16)));
    EXPECT_TRUE(looks_like_uuid_v4(raw->substr(16)));
    EXPECT_TRUE(seen.insert(pair.verifier).second);

    const std::string state = new_state();
    // 22 characters carry 132 bits, which decode to 16 bytes: a single version-4 UUID.
    EXPECT_EQ(state.size(), 22u);
    const auto state_raw = base::base64url_decode_nopad(state);
    ASSERT_TRUE(state_raw);
    EXPECT_TRUE(looks_like_uuid_v4(*state_raw));
    EXPECT_TRUE(seen.insert(state).second);
  }
}

// The request target is the second word, after any run of spaces or tabs, and the query starts at
// the first '?'. The path is not checked. An error takes precedence over a code, a repeated key
// keeps its last value, and a missing state becomes an empty string. A line with neither code nor
// error gives no result.
TEST(ParseRedirectRequest, FindsCodeStateAndError) {
  struct Expected {
    enum Kind { none, code, error } kind;
    std::string value;
    std::string state;
  };
  struct Case {
    const char* name;
    const char* line;
    Expected expected;
  };
  const Case cases[] = {
      {"code and state",
       "GET /oauth?code=4%2F0Ab&state=s1 HTTP/1.1",
       {Expected::code, "4/0Ab", "s1"}},
      {"code without state", "GET /oauth?code=abc HTTP/1.1", {Expected::code, "abc", ""}},
      {"error wins over code",
       "GET /oauth?code=abc&error=access_denied&state=s1 HTTP/1.1",
       {Expected::error, "access_denied", "s1"}},
      {"error without state", "GET /oauth?error=x HTTP/1.1", {Expected::error, "x", ""}},
      {"last value counts",
       "GET /oauth?code=a&state=1&code=b&state=2 HTTP/1.1",
       {Expected::code, "b", "2"}},
      {"path is not checked", "GET /elsewhere?code=c&state=s HTTP/1.1", {Expected::code, "c", "s"}},
      {"icon request", "GET /favicon.ico HTTP/1.1", {Expected::none, "", ""}},
      {"only the state", "GET /oauth?state=s HTTP/1.1", {Expected::none, "", ""}},
      {"no target", "GET", {Expected::none, "", ""}},
      {"empty line", "", {Expected::none, "", ""}},
      {"extra white space between words",
       "GET \t /oauth?code=z&state=q  HTTP/1.1",
       {Expected::code, "z", "q"}},
      {"query after the first question mark",
       "GET /oauth?code=a?b&state=s HTTP/1.1",
       {Expected::code, "a?b", "s"}},
  };
  for (const Case& c : cases) {
    const auto got = parse_redirect_request(c.line);
    switch (c.expected.kind) {
      case Expected::none:
        EXPECT_FALSE(got) << c.name;
        break;
      case Expected::code: {
        ASSERT_TRUE(got) << c.name;
        // get_if returns null when the variant holds the other alternative, and the ASSERT turns
        // that into a failure of this case.
        const auto* code = std::get_if<RedirectCode>(&*got);
        ASSERT_NE(code, nullptr) << c.name;
        EXPECT_EQ(code->code, c.expected.value) << c.name;
        EXPECT_EQ(code->state, c.expected.state) << c.name;
        break;
      }
      case Expected::error: {
        ASSERT_TRUE(got) << c.name;
        const auto* error = std::get_if<RedirectError>(&*got);
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(error->error, c.expected.value) << c.name;
        EXPECT_EQ(error->state, c.expected.state) << c.name;
        break;
      }
    }
  }
}

// Content-Length counts bytes. The head plus "</body></html>" is 159 bytes, and "Waiting for
// sign-in…" adds 19 ASCII bytes plus 3 for the ellipsis, giving 181.
TEST(RedirectReply, PagesByteForByte) {
  const std::string head =
      "<!doctype html><html><head><meta charset=utf-8><title>Zelk Mail</title></head><body "
      "style=\"font-family:system-ui;padding:3rem;text-align:center\">";
  struct Case {
    std::string_view message;
    const char* length;
  };
  const Case cases[] = {
      {kReplyWaiting, "181"},
      {kReplyFailed, "198"},
      {kReplySignedIn, "212"},
      {kReplyStateMismatch, "210"},
  };
  // The waiting message ends with the three UTF-8 bytes of a horizontal ellipsis.
  EXPECT_EQ(kReplyWaiting, "Waiting for sign-in\xE2\x80\xA6");
  for (const Case& c : cases) {
    const std::string expected =
        std::string("HTTP/1.1 200 OK\r\n") + "Content-Type: text/html; charset=utf-8\r\n" +
        "Content-Length: " + c.length + "\r\n" + "Connection: close\r\n\r\n" + head +
        std::string(c.message) + "</body></html>";
    EXPECT_EQ(redirect_reply(c.message), expected) << c.message;
  }
}

// access_token must be a non-empty string without CR or LF. expires_in is kept only as a
// non-negative integer and otherwise becomes 0. A refresh_token that is not a string becomes
// empty. Error answers, duplicate keys, non-objects, non-JSON, trailing text and empty bodies are
// refused.
TEST(ParseTokenResponse, TakesWhatIsUsableAndRefusesTheRest) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<OAuthTokens> expected;  // obtained_at is checked separately
  };
  const Case cases[] = {
      {"full answer",
       R"({"access_token":"at","refresh_token":"rt","expires_in":3599,"token_type":"Bearer"})",
       OAuthTokens{"at", "rt", 3599, 0}},
      {"no refresh token", R"({"access_token":"at","expires_in":10})",
       OAuthTokens{"at", "", 10, 0}},
      {"expires_in as a string", R"({"access_token":"at","expires_in":"3599"})",
       OAuthTokens{"at", "", 0, 0}},
      {"expires_in negative", R"({"access_token":"at","expires_in":-5})",
       OAuthTokens{"at", "", 0, 0}},
      {"expires_in fractional", R"({"access_token":"at","expires_in":1.5})",
       OAuthTokens{"at", "", 0, 0}},
      {"refresh token not a string", R"({"access_token":"at","refresh_token":7})",
       OAuthTokens{"at", "", 0, 0}},
      {"error answer", R"({"error":"invalid_grant","error_description":"Bad Request"})",
       std::nullopt},
      {"empty access token", R"({"access_token":""})", std::nullopt},
      {"access token not a string", R"({"access_token":42})", std::nullopt},
      {"access token with a line break", R"({"access_token":"at\r\nA1 LOGOUT"})", std::nullopt},
      {"duplicated key", R"({"access_token":"a","access_token":"b"})", std::nullopt},
      {"not an object", R"(["access_token"])", std::nullopt},
      {"not JSON", "<html>502</html>", std::nullopt},
      {"trailing text", R"({"access_token":"at"} x)", std::nullopt},
      {"empty body", "", std::nullopt},
  };
  // Parsing stamps obtained_at with the current time, so it is checked against a time taken
  // beforehand and then zeroed for the comparison.
  const std::uint64_t before = unix_seconds();
  for (const Case& c : cases) {
    auto got = parse_token_response(c.body);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_GE(got->obtained_at, before) << c.name;
    got->obtained_at = 0;
    EXPECT_EQ(*got, *c.expected) << c.name;
  }
}

// Tokens count as expired from 60 seconds before obtained_at + expires_in. Obtained at 1000 with
// 3600 s, that end is 4600, so 4539 is valid and 4540 is expired. A zero lifetime is expired at
// once. The sum saturates: kMax + 1000 stays kMax and is never reached. kMax - 5 + 10 also stays
// kMax, already within 60 s of kMax - 1.
TEST(TokenTime, ExpiryWithItsMarginAndSaturation) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::uint64_t expires_in;
    std::uint64_t obtained_at;
    std::uint64_t now;
    bool expired;
  };
  const Case cases[] = {
      {"no lifetime", 0, 1000, 1000, true},
      {"fresh", 3600, 1000, 1000, false},
      {"61 seconds left", 3600, 1000, 4539, false},
      {"60 seconds left", 3600, 1000, 4540, true},
      {"long past", 3600, 1000, 100000, true},
      {"lifetime that would overflow", kMax, 1000, 5000, false},
      {"clock near the end of time", 10, kMax - 5, kMax - 1, true},
  };
  for (const Case& c : cases) {
    const OAuthTokens tokens{"at", "", c.expires_in, c.obtained_at};
    EXPECT_EQ(is_expired(tokens, c.now), c.expired) << c.name;
  }
  // stamp_obtained_at sets obtained_at to the time given as its second argument.
  OAuthTokens tokens{"at", "", 100, 0};
  stamp_obtained_at(tokens, 1234);
  EXPECT_EQ(tokens.obtained_at, 1234u);
}

}  // namespace
