// The pieces of ingestion on their own: address lists, identifiers, dates, HTML to text and the
// choice of body and attachment parts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.hpp"
#include "ingest/address_list.hpp"
#include "ingest/content_bytes.hpp"
#include "ingest/date_header.hpp"
#include "ingest/encoded_words.hpp"
#include "ingest/html_to_text.hpp"
#include "ingest/identifiers.hpp"
#include "ingest/parse_message.hpp"

namespace {

using namespace mail::ingest;

// Each case turns a raw header value into a list of "name|address" strings, so one vector
// comparison checks count, order, names and addresses together. Group syntax is expected to
// vanish, leaving only its members.
TEST(AddressList, ParsesWhatSendersActuallyWrite) {
  struct Case {
    std::string_view name;
    std::string_view header;
    std::vector<std::string> expected;  // "name|address"
  };
  const Case cases[] = {
      {"bare address", "a@b.org", {"|a@b.org"}},
      {"quoted name", "\"Doe, Jane\" <jane@b.org>", {"Doe, Jane|jane@b.org"}},
      {"name with empty address", "\"Ann\" <>", {"Ann|"}},
      {"empty name", "\"\" <x@y.org>", {"|x@y.org"}},
      {"encoded word name", "=?utf-8?q?J=C3=B6rg?= <j@x.org>", {"J\u00f6rg|j@x.org"}},
      {"adjacent encoded words join", "=?utf-8?q?a?= =?utf-8?q?b?= <j@x.org>", {"ab|j@x.org"}},
      {"escaped quote in name", "\"a\\\"b\" <q@x.org>", {"a\"b|q@x.org"}},
      {"comment as the name", "dan@x.org (Daniel)", {"Daniel|dan@x.org"}},
      {"group flattened",
       "Team: a@x.org, B <b@x.org>;, c@x.org",
       {"|a@x.org", "B|b@x.org", "|c@x.org"}},
      {"empty group", "undisclosed-recipients:;", {}},
      {"group member without address", "G: Frank;", {"Frank|"}},
      {"folded", "Ann\r\n <ann@x.org>,\r\n\tbob@x.org", {"Ann|ann@x.org", "|bob@x.org"}},
      {"empty entries skipped", ", ,a@x.org,,", {"|a@x.org"}},
      {"only empty brackets", "<>", {}},
      {"invalid UTF-8 repaired", "Ren\xe9 <r@x.org>", {"Ren\ufffd|r@x.org"}},
      {"bare address after a name", "Dan dan@x.org", {"Dan|dan@x.org"}},
      {"unterminated bracket", "Ann <ann@x.org", {"Ann|ann@x.org"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const ParsedAddress& a : parse_address_list(c.header))
      got.push_back(a.name + "|" + a.address);
    // Streaming the case name makes a failure report which row broke, since all rows share one
    // EXPECT.
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Cases cover RFC 2047 words in both b and q encodings. Two words separated only by whitespace are
// expected to join with the space dropped, even when a UTF-8 character is split between them,
// while malformed words pass through unchanged.
TEST(EncodedWords, DecodesEachWordAndJoinsAdjacentOnes) {
  struct Case {
    std::string_view name;
    std::string_view raw;
    std::string_view expected;
  };
  const Case cases[] = {
      {"padded base64 words side by side",
       "=?utf-8?b?R3LDvMOfZQ==?= =?utf-8?b?IGF1cyBCZXJsaW4=?=", "Gr\u00fc\u00dfe aus Berlin"},
      {"character split across two words",
       "=?utf-8?q?=C3?= =?utf-8?q?=A9t=C3=A9?=", "\u00e9t\u00e9"},
      {"q underscores are spaces", "=?UTF-8?Q?a_b?=", "a b"},
      {"other charset converted", "=?iso-8859-1?q?Ren=E9?=", "Ren\u00e9"},
      {"language suffix ignored", "=?utf-8*en?q?hi?=", "hi"},
      {"plain text around words kept", "Re: =?utf-8?q?caf=C3=A9?= now", "Re: caf\u00e9 now"},
      {"not a word: space inside", "=?utf-8?q?a b?=", "=?utf-8?q?a b?="},
      {"not a word: unknown encoding", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
      {"unterminated word", "=?utf-8?q?abc", "=?utf-8?q?abc"},
      {"unknown charset repaired", "=?x-nothing?q?a=FFb?=", "a\ufffdb"},
      {"invalid bytes decoded from utf-8 repaired", "=?utf-8?q?a=FFb?=", "a\ufffdb"},
      {"raw 8-bit text repaired", "Caf\xe9", "Caf\ufffd"},
  };
  for (const Case& c : cases) {
    // Any bytes that are not valid UTF-8 after decoding are expected as U+FFFD, whether they came
    // from an encoded word or from raw header text.
    EXPECT_EQ(decode_header_text(c.raw), c.expected) << c.name;
  }
}

// Decoding is expected to be lenient: characters outside the alphabet and line breaks are skipped,
// missing padding is accepted, and everything after the first padding is ignored.
TEST(Base64, DecodesLinesPaddingAndNoise) {
  struct Case {
    std::string_view name;
    std::string_view encoded;
    std::string expected;
  };
  const Case cases[] = {
      {"no padding needed", "YWJj", "abc"},
      {"one pad", "YWI=", "ab"},
      {"two pads", "YQ==", "a"},
      {"missing padding", "YWI", "ab"},
      {"line breaks inside a quad", "YW\r\nJj\r\nZGVm\r\n", "abcdef"},
      {"noise skipped", "Y*W#J j", "abc"},
      {"data after padding ignored", "YQ==YWJj", "a"},
      {"empty", "", ""},
      {"binary bytes", "AAEC/w==", std::string("\0\1\2\xff", 4)},
  };
  for (const Case& c : cases) {
    // The binary case builds its expected string with an explicit length of 4 so the leading NUL
    // byte is kept.
    EXPECT_EQ(decode_base64(c.encoded), c.expected) << c.name;
  }
}

// Long inputs take the vector path; every byte value and every line layout must round-trip.
TEST(Base64, LongInputsMatchTheEncoder) {
  // The test buffer holds 5000 bytes. The first 256 are the values 0 to 255 in order, so every
  // byte value appears, and the rest come from bits 16 to 23 of a state updated each step.
  std::string bytes;
  // A fixed seed makes the pseudo-random bytes the same on every run, so a failure can be
  // repeated.
  std::uint32_t state = 7;
  for (int i = 0; i < 5000; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(i < 256 ? static_cast<std::uint32_t>(i) : (state >> 16) & 0xFF);
  }
  // Lengths 24, 25 and 23 leave remainders 0, 1 and 2 modulo 3, giving no padding, two pad
  // characters and one. 4999 and 5000 repeat remainders 1 and 2 at full size, and 0 checks empty
  // input.
  for (std::size_t length : {std::size_t{0}, std::size_t{23}, std::size_t{24}, std::size_t{25},
                             std::size_t{97}, std::size_t{4999}, std::size_t{5000}}) {
    const std::string plain = bytes.substr(0, length);
    const std::string one_line = base::base64_encode(plain);
    std::string folded;
    // Splits the encoding into 76-character lines, each ended by CRLF including the last one; for
    // length 97 the 132 encoded characters become lines of 76 and 56.
    for (std::size_t i = 0; i < one_line.size(); i += 76) folded += one_line.substr(i, 76) + "\r\n";
    EXPECT_EQ(decode_base64(one_line), plain) << "one line, " << length;
    EXPECT_EQ(decode_base64(folded), plain) << "folded, " << length;
  }
}

// The expected value is the text inside the first bracket pair with whitespace trimmed, or the
// whole trimmed value when there are no brackets; nothing left means std::nullopt.
TEST(Identifiers, MessageIdIsTheTextInsideTheFirstBrackets) {
  struct Case {
    std::string_view name;
    std::string_view raw;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain", " <abc@x>\n", "abc@x"},
      {"doubled with inner spaces", " << abc >>\n", "abc"},
      {"no brackets", "  abc@x  ", "abc@x"},
      {"folded", "\n <abc@x>", "abc@x"},
      {"only whitespace", "   \n", std::nullopt},
      {"empty brackets", "<>", std::nullopt},
      {"two ids take the first", "<a@x> <b@x>", "a@x"},
      {"unterminated", "<abc", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_id_text(c.raw), c.expected) << c.name;
  }
}

TEST(Identifiers, ListsEveryBracketedIdentifier) {
  struct Case {
    std::string_view name;
    std::string_view raw;
    std::vector<std::string> expected;
  };
  // Unlike message_id_text, identifier_list collects every bracketed identifier, drops empty ones
  // and ignores parenthesised text between them.
  const Case cases[] = {
      {"two", "<a@x> <b@x>", {"a@x", "b@x"}},
      {"folded three", "<a@x>\r\n <b@x>\r\n\t<c@x>", {"a@x", "b@x", "c@x"}},
      {"bare text is one identifier", " a@x ", {"a@x"}},
      {"empty", "  ", {}},
      {"empty brackets skipped", "<> <a@x>", {"a@x"}},
      {"comment text between ids ignored", "<a@x> (old) <b@x>", {"a@x", "b@x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(identifier_list(c.raw), c.expected) << c.name;
  }
}

TEST(DateHeader, ReadsRfc5322Dates) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::optional<std::int64_t> expected;
  };
  // The first five rows describe the same instant, 15:00 UTC on 1 Jan 2019, whether written as
  // 10:00 -0500, 10:00 EST or 15:00 GMT, so they share one expected value. 23:59:30 on the last
  // day of 1969 is 30 seconds before the epoch, hence -30.
  const Case cases[] = {
      {"full form", "Tue, 01 Jan 2019 10:00:00 -0500", 1546354800},
      {"no weekday, no seconds", "1 Jan 2019 15:00 +0000", 1546354800},
      {"named zone", "Tue, 1 Jan 2019 15:00:00 GMT", 1546354800},
      {"obsolete US zone", "Tue, 1 Jan 2019 10:00:00 EST", 1546354800},
      {"trailing comment", "Tue, 1 Jan 2019 15:00:00 +0000 (UTC)", 1546354800},
      {"two-digit year", "1 Jan 99 00:00 GMT", 915148800},
      {"before 1970", "Wed, 31 Dec 1969 23:59:30 +0000", -30},
      {"leap day", "29 Feb 2020 00:00:00 +0000", 1582934400},
      {"no such day", "30 Feb 2020 00:00:00 +0000", std::nullopt},
      {"hour out of range", "1 Jan 2019 25:00:00 +0000", std::nullopt},
      {"zone minutes out of range count as +0000", "1 Jan 2019 15:00:00 +0075", 1546354800},
      {"unknown zone name counts as +0000", "1 Jan 2019 15:00:00 XYZ", 1546354800},
      {"garbage", "not a date", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_date_header(c.text), c.expected) << c.name;
  }
}

// Cases expect block tags such as p, br and li to become a newline and inline tags to vanish
// without splitting words. Table cells are separated by a tab and rows by a newline, and script,
// style and comment content is dropped entirely.
TEST(HtmlToText, DropsTagsDecodesEntitiesAndBreaksBlocks) {
  struct Case {
    std::string_view name;
    std::string_view html;
    std::string_view expected;
  };
  const Case cases[] = {
      {"paragraphs", "<p>one</p><p>two</p>", "one\ntwo"},
      {"line break", "a<br>b<br/>c", "a\nb\nc"},
      {"inline tags keep words together", "a <b>bold</b> word", "a bold word"},
      {"whitespace collapses", "a \n\t  b", "a b"},
      {"named entities", "&lt;tag&gt; &amp; &quot;q&quot;", "<tag> & \"q\""},
      {"numeric entities", "&#233;&#xE9;&#X2014;", "\u00e9\u00e9\u2014"},
      {"unknown entity kept", "&bogus; & alone", "&bogus; & alone"},
      {"invalid code point", "&#xD800;&#1114112;", "\ufffd\ufffd"},
      {"script and style dropped", "<style>p{}</style>x<script>if (a < b) {}</script>y", "xy"},
      {"comment dropped", "a<!-- <p>hidden</p> -->b", "ab"},
      {"unterminated tag", "a<b", "a"},
      {"list items", "<ul><li>x</li><li>y</li></ul>", "x\ny"},
      {"table cells apart, rows on their own lines",
       "<table><tr><th>Item</th><th>Price</th></tr>"
       "<tr><td>Widget</td><td>&euro;13.99</td></tr></table>",
       "Item\tPrice\nWidget\t\u20ac13.99"},
      {"whitespace around cells", "<tr>\n <td> a b </td>\n <td>c</td>\n</tr>", "a b\tc"},
      {"an empty cell keeps its column", "<tr><td>a</td><td></td><td>c</td></tr>", "a\t\tc"},
      {"text before a table", "Total:<table><tr><td>1</td><td>2</td></tr></table>", "Total:\n1\t2"},
      {"a cell with inline tags", "<tr><td><b>x</b> y</td><TD>z</TD></tr>", "x y\tz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_to_text(c.html), c.expected) << c.name;
  }
}

// RFC 8621 4.1.4 on in-memory messages: which parts become bodies and which attachments.
TEST(BodyStructure, FollowsRfc8621) {
  // text_body is compared after trailing newlines are trimmed; an empty html_body optional means
  // no HTML body is expected at all.
  struct Case {
    std::string_view name;
    std::string body;  // everything after the top-level headers
    std::string_view content_type;
    std::string_view text_body;
    std::optional<std::string> html_body;
    std::vector<std::string> attachment_names;
  };
  // The HTML part comes first and is the only inline body, with the text body "see" derived from
  // it. The image part after it, though referenced by Content-ID, is expected as an attachment,
  // and with no name it gets "attachment.bin".
  const std::string related =
      "--r\nContent-Type: text/html\n\n<p>see <img src=cid:1></p>\n"
      "--r\nContent-Type: image/png\nContent-ID: <1>\n\nPNG\n--r--\n";
  // Both parts are text/plain, but the second carries a name parameter, which makes it an
  // attachment named notes.txt instead of a second body.
  const std::string text_with_name =
      "--m\nContent-Type: text/plain\n\nbody\n"
      "--m\nContent-Type: text/plain; name=notes.txt\n\nnotes\n--m--\n";
  // Inside multipart/alternative only the text part is a body; the GIF is expected as an unnamed
  // attachment.
  const std::string alternative_with_image =
      "--a\nContent-Type: text/plain\n\nplain\n"
      "--a\nContent-Type: image/gif\n\nGIF\n--a--\n";
  // For single-part messages, an inline image gives an empty text body and no attachment. The PDF
  // with an attachment disposition is listed under the name from its Content-Type.
  const std::string image_only = "GIF89a";
  const std::string attachment_only = "%PDF";
  const Case cases[] = {
      {"related keeps only the first part inline",
       related,
       "multipart/related; boundary=r",
       "see",
       "<p>see <img src=cid:1></p>",
       {"attachment.bin"}},
      {"named text after the first is an attachment",
       text_with_name,
       "multipart/mixed; boundary=m",
       "body",
       std::nullopt,
       {"notes.txt"}},
      {"non-text in alternative is an attachment",
       alternative_with_image,
       "multipart/alternative; boundary=a",
       "plain",
       std::nullopt,
       {"attachment.bin"}},
      {"single inline image is a body, not text", image_only, "image/gif", "", std::nullopt, {}},
      {"single attachment disposition",
       attachment_only,
       "application/pdf; name=a.pdf",
       "",
       std::nullopt,
       {"a.pdf"}},
  };
  for (const Case& c : cases) {
    // Builds the top-level headers with LF line endings; the blank line added below separates them
    // from the body.
    std::string raw = "From: a@b.org\nContent-Type: " + std::string(c.content_type) + "\n";
    // Only the application/pdf case gets a disposition; the rest rely on content type alone.
    if (c.content_type.starts_with("application/")) raw += "Content-Disposition: attachment\n";
    raw += "\n" + c.body;
    const auto m = parse_message(raw, 0, mail::FolderRole::Inbox);
    // ASSERT stops this test at the first unparsed message, because the lines below dereference m.
    ASSERT_TRUE(m) << c.name;
    std::string text = m->text_body;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    EXPECT_EQ(text, c.text_body) << c.name;
    // Copied so trailing newlines can be trimmed without touching the parsed message.
    std::optional<std::string> html = m->html_body;
    if (html) {
      while (!html->empty() && html->back() == '\n') html->pop_back();
    }
    EXPECT_EQ(html, c.html_body) << c.name;
    std::vector<std::string> names;
    // Attachment names are compared in order, so the parser is expected to list attachments in the
    // order their parts appear.
    for (const auto& a : m->attachments) names.push_back(a.filename);
    EXPECT_EQ(names, c.attachment_names) << c.name;
  }
}

}  // namespace
