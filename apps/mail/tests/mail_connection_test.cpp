/*
 * Checks the connection layer's pure helpers against fixed inputs, with no socket opened. These
 * are host-name validation under three rule sets, IP-literal detection, the user-facing failure
 * sentences, which failure kinds count as worth retrying, and the cleaning of server text for
 * display. The errno mapping shows how raw socket errors reach the same FailureKind values that
 * the retry rule reads.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>

#include "mail_connection/connection_failure.hpp"
#include "mail_connection/host_name.hpp"
#include "mail_connection/server_text.hpp"

namespace mail {
namespace {

TEST(HostName, EachRuleSetRefusesOnlyWhatItNames) {
  const std::string long_label(64, 'a');
  // Inserting dots at 63, 127 and 191 turns 250 letters into 253 characters, with labels of 63,
  // 63, 63 and 61. Each label is at or under the limit, so the 254 row differs only by one extra
  // letter.
  const std::string name_253 =
      std::string(250, 'a').insert(63, ".").insert(127, ".").insert(191, ".");
  struct Case {
    const char* name;
    std::string host;
    bool imap;
    bool url;
    bool discovery;
  } cases[] = {
      {"plain name", "mail.example.org", true, true, true},
      {"single label", "localhost", true, true, true},
      {"inner hyphen", "mx-1.example.org", true, true, true},
      {"underscore", "mail_1.corp.test", true, false, false},
      {"trailing dot", "mail.example.org.", true, true, false},
      {"only a dot", ".", false, false, false},
      {"empty", "", false, false, false},
      {"empty label", "mail..example.org", false, false, false},
      {"leading hyphen", "-mail.example.org", false, false, false},
      {"trailing hyphen", "mail-.example.org", false, false, false},
      {"label of 64", long_label + ".org", false, false, false},
      {"253 in all", name_253, true, true, true},
      {"254 in all", name_253 + "a", false, false, false},
      {"port", "mail.example.org:993", false, false, false},
      {"line break", "mail.example.org\r\nX", false, false, false},
      {"non-ASCII", "bücher.test", false, false, false},
  };
  // A true flag means that rule set accepts the host. The underscore row is accepted by the IMAP
  // rules alone, and the trailing-dot row is refused by the discovery rules alone.
  for (const auto& c : cases) {
    EXPECT_EQ(check_host_name(c.host, kImapHostRules).has_value(), c.imap) << c.name;
    EXPECT_EQ(check_host_name(c.host, kUrlHostRules).has_value(), c.url) << c.name;
    EXPECT_EQ(check_host_name(c.host, kDiscoveryDomainRules).has_value(), c.discovery) << c.name;
  }
  // error() is read only on a refusal, and its text names the rule that failed.
  EXPECT_EQ(check_host_name("a_b", kUrlHostRules).error(), "invalid character in DNS name");
  EXPECT_EQ(check_host_name("a.", kDiscoveryDomainRules).error(), "name ends with a dot");
}

TEST(IpLiteral, NamesTheFamilyOfAnAddressOnly) {
  EXPECT_EQ(ip_literal("192.0.2.7"), IpLiteral::V4);
  EXPECT_EQ(ip_literal("2001:db8::1"), IpLiteral::V6);
  EXPECT_EQ(ip_literal("::ffff:192.0.2.7"), IpLiteral::V6);
  // A bracketed IPv6 form, a dotted quad followed by a name, and an address with a NUL and a byte
  // after it are all not literals.
  EXPECT_EQ(ip_literal("[2001:db8::1]"), std::nullopt);
  EXPECT_EQ(ip_literal("192.0.2.7.example.org"), std::nullopt);
  // The explicit length of 11 keeps the NUL and the x after it in the string.
  EXPECT_EQ(ip_literal(std::string("192.0.2.7\0x", 11)), std::nullopt);
  EXPECT_EQ(ip_literal("localhost"), std::nullopt);
}

TEST(ConnectionFailure, EachKindHasItsOwnSentenceAndOnlyTlsOnesNameCertificates) {
  const FailureKind kinds[] = {
      FailureKind::TimedOut,           FailureKind::Refused,         FailureKind::ConnectionLost,
      FailureKind::HostNotFound,       FailureKind::Unreachable,     FailureKind::TlsVersion,
      FailureKind::TlsHandshake,       FailureKind::Certificate,     FailureKind::HostNameMismatch,
      FailureKind::StartTlsNotOffered, FailureKind::StartTlsRefused, FailureKind::Authentication,
  };
  // Inserting each sentence into seen makes the test fail if two kinds share a sentence.
  std::set<std::string> seen;
  for (const FailureKind kind : kinds) {
    const std::string text = connection_failure_text(kind);
    EXPECT_TRUE(seen.insert(text).second) << text;
    // Only these two kinds may mention certificates; the TLS version and handshake sentences must
    // not.
    const bool certificate =
        kind == FailureKind::Certificate || kind == FailureKind::HostNameMismatch;
    EXPECT_EQ(text.find("certificate") != std::string::npos, certificate) << text;
    EXPECT_EQ(connection_failure(kind).kind, kind);
  }
  // connection_failed_text prefixes free text with "connection failed: ".
  EXPECT_EQ(connection_failed_text("could not start"), "connection failed: could not start");
}

// What a retry may count on: the server was not reached, or the connection broke, as opposed to
// an answer from the server or a problem on our side.
TEST(ConnectionFailure, UnreachableKindsAreTheOnesWorthTryingAgain) {
  struct Case {
    FailureKind kind;
    bool unreachable;
  } cases[] = {
      {FailureKind::TimedOut, true},        {FailureKind::Refused, true},
      {FailureKind::ConnectionLost, true},  {FailureKind::HostNotFound, true},
      {FailureKind::Unreachable, true},     {FailureKind::ServerRefused, false},
      {FailureKind::Authentication, false}, {FailureKind::Certificate, false},
      {FailureKind::Other, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(server_unreachable(c.kind), c.unreachable) << static_cast<int>(c.kind);
  // errno values map to kinds; an errno without a network meaning, such as EACCES, falls to Other.
  EXPECT_EQ(socket_failure_kind(ECONNREFUSED), FailureKind::Refused);
  EXPECT_EQ(socket_failure_kind(ECONNRESET), FailureKind::ConnectionLost);
  EXPECT_EQ(socket_failure_kind(ENETUNREACH), FailureKind::Unreachable);
  EXPECT_EQ(socket_failure_kind(EACCES), FailureKind::Other);
}

TEST(ServerText, RepairedWithoutControlsAndCut) {
  // CR, LF and ESC are removed, but the printable rest of an escape sequence stays, so "[2J"
  // remains.
  EXPECT_EQ(display_text("NO\r\nA1 LOGOUT\x1b[2J", 100), "NOA1 LOGOUT[2J");
  // The invalid byte 0xFF becomes U+FFFD, which is encoded as EF BF BD.
  EXPECT_EQ(display_text("b\xc3\xbc\xff", 100), "bü\xef\xbf\xbd");
  // A limit of 3 cuts the result to its first 3 bytes.
  EXPECT_EQ(display_text("abcdef", 3), "abc");
}

}  // namespace
}  // namespace mail
