// The HTML body document, its content policy, blocker rules and data URL, and the safe text.
#include <gtest/gtest.h>

#include "base/codec.hpp"
#include "html_reader/html_document.hpp"
#include "html_reader/safe_text.hpp"

namespace {

using namespace mail::html_reader;

// The document starts with a fixed head whose policy meta tag holds kBasePolicy plus the image and
// media sources. The test body carries its own policy meta, a closing body tag and a remote image.
// The checks require the document's policy to come first, before the body text, and the body to
// appear byte for byte inside the body element.
TEST(HtmlDocument, ThePolicyComesFirstAndTheBodyIsInsertedUnchanged) {
  // The length is fixed at 200, so any edit to the base policy shows up here.
  EXPECT_EQ(kBasePolicy.size(), 200u);
  const std::string body =
      R"(<meta http-equiv="Content-Security-Policy" content="default-src *"></body><img src="https://t.example/x.png">)";
  const std::string blocked = html_document(body, RemoteContent::Blocked);
  const std::string policy = std::string(kBasePolicy) + "img-src data:; media-src data:;";
  EXPECT_TRUE(blocked.starts_with(
      "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" content=\"" +
      policy + "\">"));
  EXPECT_LT(blocked.find(policy), blocked.find(body));
  EXPECT_TRUE(blocked.ends_with("<body>" + body + "</body></html>"));
  // With remote content allowed, images may come from https and http, but media only from https.
  EXPECT_NE(html_document("", RemoteContent::Allowed)
                .find("img-src data: https: http:; media-src data: https:;"),
            std::string::npos);
}

// Blocked gives one rule that blocks every http or https URL. Allowed keeps the rule but limits it
// to scripts, style sheets, fonts and raw loads, so images and media may load.
TEST(HtmlDocument, RulesBlockEveryNetworkLoadUnlessImagesAreAllowed) {
  EXPECT_EQ(content_blocker_rules(RemoteContent::Blocked),
            R"([{"trigger":{"url-filter":"^https?://"},"action":{"type":"block"}}])");
  EXPECT_EQ(
      content_blocker_rules(RemoteContent::Allowed),
      R"([{"trigger":{"url-filter":"^https?://","resource-type":["script","style-sheet","font","raw"]},"action":{"type":"block"}}])");
}

// Decoding everything after the prefix must give back the whole document that html_document
// builds. The body holds a non-ASCII character, so multi-byte UTF-8 must survive the round trip.
TEST(HtmlDocument, TheDataUrlCarriesTheDocumentInStandardBase64) {
  const std::string body = "<p>ÿ?></p>";
  const std::string url = html_data_url(body, RemoteContent::Blocked);
  const std::string prefix = "data:text/html;charset=utf-8;base64,";
  ASSERT_TRUE(url.starts_with(prefix));
  EXPECT_EQ(base::base64_decode(url.substr(prefix.size())),
            html_document(body, RemoteContent::Blocked));
}

// A text body of only white space counts as empty, so safe_text falls back to the visible text of
// the HTML, with script contents dropped. A non-blank text body is returned as it is.
TEST(SafeText, AnHtmlOnlyMessageReadsAsTheTextOfItsHtml) {
  mail::MailMessage m;
  m.text_body = " \n ";
  m.html_body = "<p>Hello <b>there</b></p><script>alert(1)</script>";
  const std::string text = safe_text(m);
  EXPECT_NE(text.find("Hello there"), std::string::npos);
  EXPECT_EQ(text.find("alert"), std::string::npos);
  m.text_body = "own text";
  EXPECT_EQ(safe_text(m), "own text");
}

}  // namespace
