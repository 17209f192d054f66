// Provider presets, the autoconfiguration document scanner, the DNS-over-HTTPS answer parser and
// the discovery URLs: pure functions, no network.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "autoconfig/account_presets.hpp"
#include "autoconfig/autoconfig_xml.hpp"
#include "autoconfig/discovery_sources.hpp"
#include "autoconfig/mx_answers.hpp"
#include "autoconfig/provider_presets.hpp"

namespace mail::autoconfig {
namespace {

// Builds the settings a case expects, with both TLS flags already true, so a case expecting a
// plain or NONE socket must clear the flag afterwards; display_name is left untouched and set
// separately only where the document's provider block supplies one.
DiscoveredSettings servers(std::string imap, std::uint16_t imap_port, std::string smtp,
                           std::uint16_t smtp_port, bool oauth = false) {
  DiscoveredSettings s;
  s.imap_host = std::move(imap);
  s.imap_port = imap_port;
  s.smtp_host = std::move(smtp);
  s.smtp_port = smtp_port;
  s.imap_tls = true;
  s.smtp_tls = true;
  s.oauth = oauth;
  return s;
}

// Wraps one incoming and one outgoing fragment in a clientConfig document; the provider argument
// is spliced in before them, so passing a blank displayName changes only the expected
// display_name, and an empty fragment leaves that server out entirely.
std::string document(const std::string& incoming, const std::string& outgoing,
                     const std::string& provider = "<displayName>Corp Mail</displayName>") {
  return R"(<?xml version="1.0"?>
<clientConfig version="1.1">
  <emailProvider id="corp.test">
    <domain>corp.test</domain>
    )" + provider +
         "\n" + incoming + "\n" + outgoing + R"(
  </emailProvider>
</clientConfig>)";
}

// Values are spliced in raw with no escaping, so a port such as "4x5" or an empty hostname reaches
// the parser exactly as written; the type attribute is always double-quoted here.
std::string server(const std::string& kind, const std::string& type, const std::string& host,
                   const std::string& port, const std::string& socket,
                   const std::string& auth = "password-cleartext") {
  return "<" + kind + " type=\"" + type + "\">\n  <hostname>" + host + "</hostname>\n  <port>" +
         port + "</port>\n  <socketType>" + socket + "</socketType>\n  <authentication>" + auth +
         "</authentication>\n</" + kind + ">";
}

std::string imap(const std::string& host, const std::string& port = "993",
                 const std::string& socket = "SSL",
                 const std::string& auth = "password-cleartext") {
  // Defaults give SSL on port 993 with cleartext password authentication, matching the ssl
  // expectation built in the first test.
  return server("incomingServer", "imap", host, port, socket, auth);
}
std::string smtp(const std::string& host, const std::string& port = "465",
                 const std::string& socket = "SSL",
                 const std::string& auth = "password-cleartext") {
  // Defaults give SSL on port 465, so a plain smtp("host") pairs with the port 465 the expected
  // settings use.
  return server("outgoingServer", "smtp", host, port, socket, auth);
}

// Each case pairs a document with either the full expected settings or nullopt for rejection;
// equality covers every field, so display_name, both TLS flags and the oauth flag must all match,
// not just hosts and ports.
TEST(AutoconfigXml, ReadsConfigDocuments) {
  // Port 25 with socketType "plain" in lower case expects smtp_tls false, showing socket names are
  // matched without regard to case.
  DiscoveredSettings plain_smtp = servers("imap.corp.test", 993, "smtp.corp.test", 25);
  plain_smtp.smtp_tls = false;
  plain_smtp.display_name = "Corp Mail";
  // No display_name here because this case's document carries a displayName of only spaces, which
  // must read as no name at all.
  DiscoveredSettings none_imap = servers("imap.corp.test", 143, "smtp.corp.test", 587);
  none_imap.imap_tls = false;
  DiscoveredSettings ssl = servers("imap.corp.test", 993, "smtp.corp.test", 465);
  ssl.display_name = "Corp Mail";
  DiscoveredSettings starttls = servers("imap.corp.test", 143, "smtp.corp.test", 587);
  starttls.display_name = "Corp Mail";
  DiscoveredSettings oauth = servers("imap.corp.test", 993, "smtp.corp.test", 465, true);
  oauth.display_name = "Corp Mail";
  // "99999" is above 65535 and "4x5" is not a number; both must read as port 0 while the document
  // is still accepted.
  DiscoveredSettings bad_port = servers("imap.corp.test", 0, "smtp.corp.test", 0);
  bad_port.display_name = "Corp Mail";

  struct Case {
    std::string name;
    std::string text;
    std::optional<DiscoveredSettings> expected;
  };
  // Every nullopt row lacks something the settings need: a host, a whole server, a closing tag, or
  // readable XML. The self-closing row shows the first imap incomingServer is the one used; its
  // empty body must not be filled from the later imap element, so the document fails rather than
  // picking imap.other.test.
  const Case cases[] = {
      {"SSL on both", document(imap("imap.corp.test"), smtp("smtp.corp.test")), ssl},
      {"STARTTLS counts as TLS",
       document(imap("imap.corp.test", "143", "STARTTLS"),
                smtp("smtp.corp.test", "587", "starttls")),
       starttls},
      {"PLAIN socket is not TLS",
       document(imap("imap.corp.test"), smtp("smtp.corp.test", "25", "plain")), plain_smtp},
      {"NONE socket is not TLS, blank display name is none",
       document(imap("imap.corp.test", "143", "NONE"), smtp("smtp.corp.test", "587", "STARTTLS"),
                "<displayName>  </displayName>"),
       none_imap},
      {"OAuth2 on one server makes the provider OAuth",
       document(imap("imap.corp.test", "993", "SSL", "OAuth2"), smtp("smtp.corp.test")), oauth},
      {"port that is not a u16 reads as 0",
       document(imap("imap.corp.test", "99999"), smtp("smtp.corp.test", "4x5")), bad_port},
      {"pop3 server before the imap one is passed over",
       document(
           server("incomingServer", "pop3", "pop.corp.test", "995", "SSL") + imap("imap.corp.test"),
           smtp("smtp.corp.test")),
       ssl},
      {"single-quoted type",
       document("<incomingServer type='imap'><hostname>imap.corp.test</hostname><port>993</port>"
                "<socketType>SSL</socketType></incomingServer>",
                smtp("smtp.corp.test")),
       ssl},
      {"empty outgoing host", document(imap("imap.corp.test"), smtp("")), std::nullopt},
      {"missing incoming host",
       document("<incomingServer type=\"imap\"><port>993</port></incomingServer>",
                smtp("smtp.corp.test")),
       std::nullopt},
      {"self-closing incoming server does not borrow a later element's body",
       document("<incomingServer type=\"imap\"/>" + imap("imap.other.test"),
                smtp("smtp.corp.test")),
       std::nullopt},
      {"no outgoing server", document(imap("imap.corp.test"), ""), std::nullopt},
      {"unclosed server element",
       document("<incomingServer type=\"imap\"><hostname>imap.corp.test</hostname>",
                smtp("smtp.corp.test")),
       std::nullopt},
      {"start tag without end", "<clientConfig><incomingServer type=\"imap\"", std::nullopt},
      {"not XML at all", "{\"hostname\": \"imap.corp.test\"}", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The case name is streamed into the failure message so a failing row in the table can be
    // identified.
    EXPECT_EQ(parse_autoconfig_xml(c.text), c.expected) << c.name;
  }
}

// xml_find_element must match the tag name exactly (a following letter makes it another element)
// and the attribute value only when quoted and equal in full; an empty value takes the first
// element of that name.
TEST(AutoconfigXml, FindsElementsByTagBoundaryAndQuotedValue) {
  struct Case {
    std::string name;
    std::string text;
    std::string tag;
    std::string value;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"longer tag name is another element",
       "<serverX type=\"imap\">no</serverX><server type=\"imap\">yes</server>", "server", "imap",
       "yes"},
      {"value must be quoted", "<s type=imap>no</s><s type=\"imap\">yes</s>", "s", "imap", "yes"},
      {"value as a substring does not match", "<s type=\"imaps\">no</s>", "s", "imap",
       std::nullopt},
      {"tab and newline end the name", "<s\ttype=\"a\">1</s><s\ntype=\"b\">2</s>", "s", "b", "2"},
      {"self-closing is empty", "<s type=\"a\"/><s type=\"a\">later</s>", "s", "a", ""},
      {"no value takes the first", "<s>first</s><s>second</s>", "s", "", "first"},
      {"no closing tag", "<s type=\"a\">open", "s", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = xml_find_element(c.text, c.tag, c.value);
    // The result is dereferenced into std::optional<std::string> so it compares with the expected
    // column whatever type the function returns.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.name;
  }
  // Surrounding whitespace in the body is trimmed: " 993\n" gives "993".
  EXPECT_EQ(xml_element_text("<port> 993\n</port>", "port"), "993");
  // An element carrying attributes is not found by the bare tag name, so the text reads as empty.
  EXPECT_EQ(xml_element_text("<port id=\"1\">993</port>", "port"), "");
}

// Only answers whose type is the number 15 are kept (the string "15" and type 5 are not); data
// must be a string holding a preference, whitespace, then a host, with extra spaces trimmed.
// Records keep the resolver's order and are not sorted here. Any malformed response as a whole
// yields an empty list, never an error.
TEST(DohAnswers, KeepsWellFormedMxRecords) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<MxCandidate> expected;
  };
  // In the preference row "ten" is not a number, 70000 exceeds 65535 and -1 is negative, so only
  // the record with preference 3 survives.
  const Case cases[] = {
      {"two records in resolver order",
       R"({"Status":0,"Answer":[{"name":"corp.test.","type":15,"TTL":300,"data":"20 alt.mx.test."},)"
       R"({"name":"corp.test.","type":15,"TTL":300,"data":" 10   main.mx.test. "}]})",
       {{20, "alt.mx.test."}, {10, "main.mx.test."}}},
      {"other record types are ignored",
       R"({"Answer":[{"type":5,"data":"10 cname.test."},{"type":"15","data":"10 s.test."},{"type":15,"data":"5 mx.test"}]})",
       {{5, "mx.test"}}},
      {"data without a space is skipped",
       R"({"Answer":[{"type":15,"data":"mx.test"},{"type":15,"data":"1 ok.test"}]})",
       {{1, "ok.test"}}},
      {"preference that is not a u16 is skipped",
       R"({"Answer":[{"type":15,"data":"ten mx.test"},{"type":15,"data":"70000 mx.test"},)"
       R"({"type":15,"data":"-1 mx.test"},{"type":15,"data":"3 ok.test"}]})",
       {{3, "ok.test"}}},
      {"data that is not a string is skipped",
       R"({"Answer":[{"type":15,"data":10},{"type":15},"x",{"type":15,"data":"2 ok.test"}]})",
       {{2, "ok.test"}}},
      {"no Answer key", R"({"Status":3})", {}},
      {"Answer that is not an array", R"({"Answer":{"type":15,"data":"1 a.test"}})", {}},
      {"not JSON", "<html>busy</html>", {}},
      {"JSON that is not an object", "[1,2]", {}},
      {"truncated JSON", R"({"Answer":[{"type":15,"data":"1 a.test"})", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_doh_mx_answers(c.text), c.expected) << c.name;
  }
}

// pick_provider_from_mx must try candidates by ascending preference, keep the resolver's order
// among equal preferences, skip unknown exchangers, and match a known provider's domain only on a
// label boundary; the third row also shows matching ignores letter case and a trailing root dot.
TEST(DohAnswers, PicksTheMostPreferredKnownExchanger) {
  struct Case {
    std::string name;
    std::vector<MxCandidate> candidates;
    std::optional<KnownProvider> expected;
  };
  const Case cases[] = {
      {"preference 10 is tried before 20",
       {{20, "alt1.aspmx.l.google.com."}, {10, "corp-test.mail.protection.outlook.com."}},
       KnownProvider::Microsoft},
      {"equal preferences keep the resolver's order",
       {{10, "in1-smtp.messagingengine.com"}, {10, "mx01.mail.icloud.com"}},
       KnownProvider::Fastmail},
      {"unknown exchangers are passed over",
       {{1, "mx.corp.test"}, {5, "MTA7.AM0.YAHOODNS.NET."}},
       KnownProvider::Yahoo},
      {"a name that only ends in the same letters is not the provider",
       {{1, "mx.notgoogle.com"}},
       std::nullopt},
      {"nothing known", {{1, "mx.corp.test"}}, std::nullopt},
      {"no candidates", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_provider_from_mx(c.candidates), c.expected) << c.name;
  }
}

// Both lookups are checked per domain: several domains have server presets without being a
// KnownProvider, and lookalike domains such as web.example or mail.corp.test get nothing, showing
// whole-domain matching rather than suffix or prefix matching. Only two providers expect oauth
// true; the three bridge domains expect loopback ports 1143 and 1025 with both TLS flags on.
TEST(ProviderPresets, DomainsMapToTheirServers) {
  const DiscoveredSettings bridge = servers("127.0.0.1", 1143, "127.0.0.1", 1025);
  struct Case {
    std::string domain;
    std::optional<KnownProvider> known;
    std::optional<DiscoveredSettings> guess;
  };
  const Case cases[] = {
      {"gmail.com", KnownProvider::Google,
       servers("imap.gmail.com", 993, "smtp.gmail.com", 465, true)},
      {"GoogleMail.com", KnownProvider::Google,
       servers("imap.gmail.com", 993, "smtp.gmail.com", 465, true)},
      {"hotmail.co.uk", KnownProvider::Microsoft,
       servers("outlook.office365.com", 993, "smtp.office365.com", 587, true)},
      {"office365.com", KnownProvider::Microsoft,
       servers("outlook.office365.com", 993, "smtp.office365.com", 587, true)},
      {"ymail.com", KnownProvider::Yahoo,
       servers("imap.mail.yahoo.com", 993, "smtp.mail.yahoo.com", 465)},
      {"fastmail.fm", KnownProvider::Fastmail,
       servers("imap.fastmail.com", 993, "smtp.fastmail.com", 465)},
      {"mac.com", KnownProvider::iCloud, servers("imap.mail.me.com", 993, "smtp.mail.me.com", 587)},
      {"gmx.de", std::nullopt, servers("imap.gmx.net", 993, "mail.gmx.net", 587)},
      {"web.de", std::nullopt, servers("imap.web.de", 993, "smtp.web.de", 587)},
      {"web.example", std::nullopt, std::nullopt},
      {"mail.com", std::nullopt, servers("imap.mail.com", 993, "smtp.mail.com", 587)},
      {"mail.corp.test", std::nullopt, std::nullopt},
      {"zoho.eu", std::nullopt, servers("imap.zoho.com", 993, "smtp.zoho.com", 465)},
      {"aol.com", std::nullopt, servers("imap.aol.com", 993, "smtp.aol.com", 465)},
      {"proton.me", std::nullopt, bridge},
      {"protonmail.ch", std::nullopt, bridge},
      {"pm.me", std::nullopt, bridge},
      {"corp.test", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(well_known_provider_for_domain(c.domain), c.known) << c.domain;
    EXPECT_EQ(guess_servers_for_domain(c.domain), c.guess) << c.domain;
  }
}

// setup_preset_for_email edits the form in place and returns whether the domain was recognised;
// each row checks both the return value and the whole resulting form.
TEST(AccountPresets, SetupPresetFillsTheForm) {
  struct Case {
    std::string name;
    StoredConfig form;
    bool known;
    StoredConfig expected;
  };
  // The domain is typed with a capital G; username becomes the full address and display_name its
  // local part "ann". SMTP port 587 here differs from the 465 that guess_servers_for_domain gives,
  // and imap_port is left as it was.
  StoredConfig gmail;
  gmail.email = "ann@Gmail.com";
  StoredConfig gmail_filled = gmail;
  gmail_filled.username = "ann@Gmail.com";
  gmail_filled.display_name = "ann";
  gmail_filled.imap_host = "imap.gmail.com";
  gmail_filled.smtp_host = "smtp.gmail.com";
  gmail_filled.smtp_port = 587;

  // Username and display_name are already typed, so only the loopback hosts and SMTP port 587 are
  // filled in.
  StoredConfig proton;
  proton.email = "bo@proton.me";
  proton.username = "bridge-user";
  proton.display_name = "Bo";
  StoredConfig proton_filled = proton;
  proton_filled.imap_host = "127.0.0.1";
  proton_filled.smtp_host = "127.0.0.1";
  proton_filled.smtp_port = 587;

  // The typed ports 143 and 25 and cleared TLS flags are overwritten with 993, 465 and TLS on,
  // while the function still returns false for the unrecognised domain.
  StoredConfig other;
  other.email = "cy@corp.test";
  other.imap_port = 143;
  other.smtp_port = 25;
  other.imap_tls = false;
  other.smtp_tls = false;
  StoredConfig other_filled = other;
  other_filled.username = "cy@corp.test";
  other_filled.display_name = "cy";
  other_filled.imap_host = "imap.corp.test";
  other_filled.smtp_host = "smtp.corp.test";
  other_filled.imap_port = 993;
  other_filled.smtp_port = 465;
  other_filled.imap_tls = true;
  other_filled.smtp_tls = true;

  StoredConfig no_at;
  no_at.email = "nobody";

  const Case cases[] = {
      {"consumer domain, compared case-insensitively", gmail, true, gmail_filled},
      {"bridge provider keeps the typed username and name", proton, true, proton_filled},
      {"any other domain gets imap. and smtp.", other, false, other_filled},
      {"no @ leaves the form alone", no_at, false, no_at},
  };
  for (const Case& c : cases) {
    // A copy is needed because the case array is const and the function mutates its argument.
    StoredConfig form = c.form;
    EXPECT_EQ(setup_preset_for_email(form), c.known) << c.name;
    EXPECT_EQ(form, c.expected) << c.name;
  }
}

// apply_provider_settings must copy hosts, ports and TLS flags, must leave display_name alone even
// when it is blank, and must keep OAuth authentication even though found.oauth is false here.
TEST(AccountPresets, ApplyMergesServersButNeverTheProviderNameAndNeverUndoesOAuth) {
  DiscoveredSettings found = servers("imap.corp.test", 143, "smtp.corp.test", 587);
  found.imap_tls = false;
  found.display_name = "Corp";

  StoredConfig form;
  form.display_name = "  ";
  form.auth = AccountAuth::OAuth;
  apply_provider_settings(found, form);
  EXPECT_EQ(form.imap_host, "imap.corp.test");
  EXPECT_EQ(form.imap_port, 143);
  EXPECT_FALSE(form.imap_tls);
  EXPECT_EQ(form.smtp_host, "smtp.corp.test");
  EXPECT_EQ(form.smtp_port, 587);
  EXPECT_TRUE(form.smtp_tls);
  EXPECT_EQ(form.auth, AccountAuth::OAuth);
  // The provider's name is not the user's: a blank name stays for the sheet to fill from the
  // address, never "Corp" as the From name of every message sent.
  EXPECT_EQ(form.display_name, "  ");

  StoredConfig named;
  named.display_name = "Dee";
  // With oauth set the form must still end on OAuth, and a typed display name must survive.
  found.oauth = true;
  apply_provider_settings(found, named);
  EXPECT_EQ(named.auth, AccountAuth::OAuth);
  EXPECT_EQ(named.display_name, "Dee");
}

// Every domain rejected by is_dns_name must also produce no autoconfig URLs and no DoH queries, so
// both builders are gated by the same check. The long rows build four labels of 63, 63, 63 and 61
// letters joined by dots, 253 characters, which passes; one more letter makes 254 and fails, and a
// 64-letter label fails too.
TEST(DiscoverySources, OnlyDnsNamesReachTheNetwork) {
  struct Case {
    std::string domain;
    bool accepted;
  };
  const Case cases[] = {
      {"corp.test", true},
      {"Mail-1.Corp.TEST", true},
      {"evil.test/p?", false},
      {"127.0.0.1:631", false},
      {"user@evil.test", false},
      {"evil.test#frag", false},
      {"[::1]", false},
      {"a..b", false},
      {".corp.test", false},
      {"corp.test.", false},
      {"", false},
      {"bücher.test", false},
      {std::string(250, 'a').insert(63, ".").insert(127, ".").insert(191, "."), true},
      {std::string(251, 'a').insert(63, ".").insert(127, ".").insert(191, "."), false},
      {std::string(64, 'a') + ".test", false},
      {"-corp.test", false},
      {"corp-.test", false},
      {"cor_p.test", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_dns_name(c.domain), c.accepted) << c.domain;
    EXPECT_EQ(autoconfig_candidate_urls(c.domain, "x@" + c.domain).empty(), !c.accepted)
        << c.domain;
    EXPECT_EQ(doh_mx_query_urls(c.domain).empty(), !c.accepted) << c.domain;
  }
}

TEST(DiscoverySources, UrlsInOrderWithTheAddressEncoded) {
  // Without a database base, only the two domain-hosted URLs are produced.
  EXPECT_EQ(autoconfig_candidate_urls("corp.test", "a@corp.test").size(), 2u);
  const auto urls =
      autoconfig_candidate_urls("corp.test", "a+b&c=d@corp.test", "https://autoconfig-db.test");
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_EQ(
      urls[0],
      "https://autoconfig.corp.test/mail/config-v1.1.xml?emailaddress=a%2Bb%26c%3Dd%40corp.test");
  EXPECT_EQ(urls[1],
            "https://corp.test/.well-known/autoconfig/mail/config-v1.1.xml?emailaddress="
            "a%2Bb%26c%3Dd%40corp.test");
  // The database URL comes last and carries only the domain, not the address.
  EXPECT_EQ(urls[2], "https://autoconfig-db.test/v1.1/corp.test");

  const auto queries = doh_mx_query_urls("corp.test");
  ASSERT_EQ(queries.size(), 2u);
  // DoH queries go to two public resolvers, always in this order.
  EXPECT_EQ(queries[0], "https://dns.google/resolve?name=corp.test&type=MX");
  EXPECT_EQ(queries[1], "https://cloudflare-dns.com/dns-query?name=corp.test&type=MX");
}

}  // namespace
}  // namespace mail::autoconfig
