// Ingestion of whole messages from the fixture folder, and hostile input.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "ingest/parse_message.hpp"
#include "records/message_id.hpp"
#include "support/temp_dir.hpp"

namespace {

using mail::Contact;
using mail::FolderRole;
using mail::MailMessage;
using mail::ingest::parse_fetched_message;
using mail::ingest::parse_message;

// Reads a fixture by name from the ingest fixture folder in the source tree; the name is appended
// as given, so it must include its extension.
std::string fixture(std::string_view name) {
  return test_support::read_source_file("apps/mail/tests/fixtures/ingest/" + std::string(name));
}

// Parses with date 100 and the Archive role so that every case can check these arguments come
// through unchanged. On failure it records a non-fatal failure and returns a default MailMessage,
// so the rest of a table still runs instead of dereferencing an empty optional.
MailMessage ingest(std::string_view name) {
  auto message = parse_message(fixture(name), 100, FolderRole::Archive);
  if (!message) ADD_FAILURE() << name << " was not ingested";
  return message.value_or(MailMessage{});
}

// Builds long hostile inputs by concatenation; a count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Flattens recipients to their display strings so that a whole list, order included, compares with
// one EXPECT_EQ.
std::vector<std::string> labels(const std::vector<Contact>& contacts) {
  std::vector<std::string> out;
  for (const Contact& c : contacts) out.push_back(c.display());
  return out;
}

TEST(ParseMessage, MapsHeadersOfEachFixture) {
  struct Case {
    std::string_view fixture;
    std::string from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::optional<std::string> message_id;
    std::optional<std::string> in_reply_to;
  };
  // Each row names a fixture and the header values it must yield; std::nullopt means the header
  // must come out absent, not empty. The group-addresses row expects the group members flattened
  // into the list. The missing-headers row expects the placeholder sender and "(no subject)"
  // instead of empty strings.
  const Case cases[] = {
      {"alternative.eml",
       "Ann Example <ann@example.org>",
       {"Bob <bob@example.org>", "carol@example.org"},
       {"Dave <dave@example.org>"},
       "Re: Lunch plans",
       "lunch-1@example.org",
       "lunch-0@example.org"},
      {"encoded-words.eml",
       "J\u00f6rg M\u00fcller <joerg@example.org>",
       {"Ren\u00e9 <rene@example.org>"},
       {},
       "Gr\u00fc\u00dfe aus Berlin",
       "enc@example.org",
       std::nullopt},
      {"group-addresses.eml",
       "Ann <ann@example.org>",
       {"Carol <carol@example.org>", "Dan <dan@example.org>", "eve@example.org"},
       {"Frank <>"},
       "Groups",
       "groups@example.org",
       std::nullopt},
      {"missing-headers.eml",
       "unknown@invalid",
       {},
       {},
       "(no subject)",
       std::nullopt,
       std::nullopt},
      {"empty-address-sender.eml",
       "Ann <>",
       {"bob@example.org"},
       {},
       "No address",
       "abc",
       "r3@example.org"},
      {"invalid-utf8.eml",
       "ann@example.org",
       {},
       {},
       "Caf\ufffd latin",
       "latin@example.org",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const MailMessage m = ingest(c.fixture);
    EXPECT_EQ(m.from.display(), c.from) << c.fixture;
    EXPECT_EQ(labels(m.to), c.to) << c.fixture;
    EXPECT_EQ(labels(m.cc), c.cc) << c.fixture;
    EXPECT_EQ(m.subject, c.subject) << c.fixture;
    EXPECT_EQ(m.message_id, c.message_id) << c.fixture;
    EXPECT_EQ(m.in_reply_to, c.in_reply_to) << c.fixture;
    // Even the invalid-utf8 fixture must come out as valid UTF-8; as its expected subject shows,
    // the bad byte becomes U+FFFD.
    EXPECT_TRUE(base::utf8::is_valid(m.subject) && base::utf8::is_valid(m.text_body)) << c.fixture;
    // parse_message takes the date from its argument, not from a Date header, so every fixture
    // reads 100 here. A freshly parsed message is also unread, unstarred and unlabelled.
    EXPECT_EQ(m.date, 100) << c.fixture;
    EXPECT_EQ(m.folder, FolderRole::Archive) << c.fixture;
    EXPECT_FALSE(m.read || m.starred) << c.fixture;
    EXPECT_TRUE(m.labels.empty()) << c.fixture;
  }
}

TEST(ParseMessage, SenderPlaceholderHasNoName) {
  const MailMessage m = ingest("missing-headers.eml");
  EXPECT_EQ(m.from.name, std::nullopt);
  EXPECT_EQ(m.from.address, "unknown@invalid");
  // The size check pins the exact 15 bytes of the placeholder, so a trailing NUL or space that
  // prints the same would fail.
  EXPECT_EQ(m.from.address.size(), 15u);
  const MailMessage empty_address = ingest("empty-address-sender.eml");
  // A sender with a name but an empty address keeps both as they are; it is not replaced by the
  // placeholder.
  EXPECT_EQ(empty_address.from.name, "Ann");
  EXPECT_EQ(empty_address.from.address, "");
  ASSERT_EQ(empty_address.to.size(), 1u);
  EXPECT_EQ(empty_address.to[0].name, std::nullopt) << "an empty display name is absent";
}

TEST(ParseMessage, PicksBodiesByBodyStructure) {
  struct Case {
    std::string_view fixture;
    std::string text_body;
    std::optional<std::string> html_body;
  };
  // The html-only row expects a text body derived from the HTML, with &amp; shown as & in the
  // text, while the HTML body is still kept. The blank-first-html row expects an empty text body
  // and no HTML body at all.
  const Case cases[] = {
      {"alternative.eml", "Noon works for me.", "<p>Noon <b>works</b> for me.</p>"},
      {"html-only.eml", "Fish & chips\nFirst\u00a0line\nsecond line\ncaf\u00e9 \u2014 done",
       std::nullopt},
      {"encoded-words.eml", "Sch\u00f6ne Gr\u00fc\u00dfe", std::nullopt},
      {"blank-first-html.eml", "", std::nullopt},
      {"invalid-utf8.eml", "Caf\ufffd au lait \ufffd\ufffd end", std::nullopt},
      {"missing-headers.eml", "Just a body.", std::nullopt},
  };
  for (const Case& c : cases) {
    const MailMessage m = ingest(c.fixture);
    // Trailing CR and LF are trimmed from a copy, so a fixture may end its body with either line
    // ending without changing the expectation.
    std::string text = m.text_body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    EXPECT_EQ(text, c.text_body) << c.fixture;
    // For html-only, just one substring of the HTML is checked, so the surrounding markup is free
    // to vary; the entity must stay escaped in the stored HTML.
    if (c.fixture == "html-only.eml") {
      ASSERT_TRUE(m.html_body.has_value()) << c.fixture;
      EXPECT_NE(m.html_body->find("<h1>Fish &amp; chips</h1>"), std::string::npos);
    } else {
      // Only trailing LF is trimmed from the HTML. An absent HTML body stays std::nullopt and must
      // match exactly.
      std::optional<std::string> html = m.html_body;
      if (html) {
        while (!html->empty() && html->back() == '\n') html->pop_back();
      }
      EXPECT_EQ(html, c.html_body) << c.fixture;
    }
  }
}

TEST(ParseMessage, TypesAttachmentsByTheirFileNames) {
  struct Expected {
    std::string filename;
    std::string mime;
    std::string content;
    bool downloaded;
  };
  struct Case {
    std::string_view fixture;
    std::vector<Expected> attachments;
  };
  // The expected MIME type follows the file name's extension, and an upper-case .PDF is included.
  // A part without a name gets attachment.bin and application/octet-stream. The nameless content
  // is built with an explicit length of 5, because a plain literal would stop at its first NUL
  // byte.
  const Case cases[] = {
      {"rfc2231-filename.eml",
       {{"Jahres\u00fcbersicht 2019.PDF", "application/pdf", "%PDF-1.4\n", true},
        {"Fl\u00fcgel.png", "image/png", "\x89PNG\r\n\x1a\n", true}}},
      {"nameless-attachment.eml",
       {{"attachment.bin", "application/octet-stream", std::string("\0\1\2\3\4", 5), true}}},
      {"empty-attachment.eml", {{"empty.txt", "text/plain", "", false}}},
      {"alternative.eml", {}},
  };
  for (const Case& c : cases) {
    const MailMessage m = ingest(c.fixture);
    ASSERT_EQ(m.attachments.size(), c.attachments.size()) << c.fixture;
    for (std::size_t i = 0; i < c.attachments.size(); ++i) {
      const auto& got = m.attachments[i];
      const auto& want = c.attachments[i];
      EXPECT_EQ(got.filename, want.filename) << c.fixture;
      EXPECT_EQ(got.mime, want.mime) << c.fixture;
      EXPECT_EQ(got.content, want.content) << c.fixture;
      // size must equal the stored content length, so the empty attachment has size 0. That row
      // also expects downloaded to be false, while every non-empty one expects true.
      EXPECT_EQ(got.size, want.content.size()) << c.fixture;
      EXPECT_EQ(got.downloaded, want.downloaded) << c.fixture;
    }
  }
}

TEST(ParseMessage, IdComesFromTheMessageIdOrTheRawBytes) {
  const std::string expected = "e71fa219-0541-574b-849d-e539a904eff8";
  // Surrounding spaces and doubled angle brackets, even with spaces inside them, must all reduce
  // to the same id abc. So every variant must map to the one fixed UUID.
  for (std::string_view header : {"<abc>", "  <abc>  ", " <<abc>> ", "<< abc >>"}) {
    const std::string raw =
        "From: a@b.org\nMessage-ID: " + std::string(header) + "\nSubject: s\n\nbody\n";
    const auto first = parse_message(raw, 0, FolderRole::Inbox);
    // Parsing the same bytes twice must give the same id, so the id is derived from the input, not
    // drawn anew.
    const auto second = parse_message(raw, 0, FolderRole::Inbox);
    ASSERT_TRUE(first && second) << header;
    EXPECT_EQ(first->id.to_string(), expected) << header;
    EXPECT_EQ(second->id, first->id) << header;
  }

  // A refresh of a message without a usable Message-ID must find the copy it already has.
  for (std::string_view name : {"no-message-id.eml", "missing-headers.eml"}) {
    const std::string raw = fixture(name);
    const auto first = parse_message(raw, 0, FolderRole::Inbox);
    // The fetched path, with other flags and an INTERNALDATE of 5, must still land on the same id:
    // raw_message_uuid of the raw bytes.
    const auto second = parse_fetched_message(raw, FolderRole::Inbox, true, false, 5, 0);
    ASSERT_TRUE(first && second) << name;
    EXPECT_EQ(first->id, second->id) << name;
    EXPECT_EQ(first->id, mail::raw_message_uuid(raw)) << name;
  }
  // A Message-ID of only spaces counts as absent, so the id falls back to the raw bytes. Appending
  // one byte must then change the id.
  const std::string blank_id = "From: a@b.org\nMessage-ID:    \nSubject: s\n\nbody\n";
  const auto blank = parse_message(blank_id, 0, FolderRole::Inbox);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->message_id, std::nullopt);
  EXPECT_EQ(blank->id, mail::raw_message_uuid(blank_id));
  EXPECT_NE(parse_message(blank_id + "x", 0, FolderRole::Inbox)->id, blank->id);
}

TEST(ParseFetchedMessage, DatesFromInternalDateThenDateThenFallback) {
  struct Case {
    std::string_view name;
    std::string_view fixture;
    std::optional<std::int64_t> internal_date;
    std::int64_t expected;
  };
  // The last two arguments of parse_fetched_message are the INTERNALDATE and the fallback date.
  // Expected values are seconds divided by 60, so dates are kept in minutes. The pre-1970 row
  // expects 0, so a time less than a minute before the epoch truncates toward zero instead of
  // rounding down to -1.
  const Case cases[] = {
      {"INTERNALDATE wins over Date", "date-and-internaldate.eml", 777, 777},
      {"Date with its zone applied", "date-and-internaldate.eml", std::nullopt, 1420070400 / 60},
      {"Date with a negative zone", "alternative.eml", std::nullopt, 1546354800 / 60},
      {"no Date takes the fallback", "missing-headers.eml", std::nullopt, 424242},
      {"pre-1970 Date truncates toward zero", "pre-1970-date.eml", std::nullopt, 0},
      {"CRLF message", "no-message-id.eml", std::nullopt, 1233563400 / 60},
  };
  for (const Case& c : cases) {
    // read and starred are passed as true and must come through unchanged, as must the Sent role.
    const auto m = parse_fetched_message(fixture(c.fixture), FolderRole::Sent, true, true,
                                         c.internal_date, 424242);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->date, c.expected) << c.name;
    EXPECT_EQ(m->folder, FolderRole::Sent) << c.name;
    EXPECT_TRUE(m->read && m->starred) << c.name;
  }
  // In C++ integer division truncates, so -315622770 / 60 is -5260379: the remaining -30 seconds
  // are dropped rather than rounded down to -5260380.
  const std::string older = "From: a@b.org\nDate: Fri, 1 Jan 1960 00:00:30 +0100\n\nx\n";
  // -315622770 s: 1960-01-01 00:00:30 +0100, i.e. 1959-12-31 23:00:30 UTC.
  EXPECT_EQ(parse_fetched_message(older, FolderRole::Inbox, false, false, std::nullopt, 9)->date,
            -315622770 / 60);
  // A Date header that does not parse falls back to the last argument, 9, just like a missing one.
  const std::string garbled = "From: a@b.org\nDate: not a date at all\n\nx\n";
  EXPECT_EQ(parse_fetched_message(garbled, FolderRole::Inbox, false, false, std::nullopt, 9)->date,
            9);
}

// Every row must give an absent message or a sound one: valid UTF-8, a sender, a subject.
TEST(ParseMessage, SurvivesHostileInput) {
  // Each level opens part b(i-1), whose content is a new multipart with boundary b(i). This gives
  // 500 levels with one text part at the bottom.
  std::string nested = "Content-Type: multipart/mixed; boundary=\"b0\"\n\n";
  for (int i = 1; i <= 500; ++i) {
    nested += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=\"b" +
              std::to_string(i) + "\"\n\n";
  }
  nested += "--b500\nContent-Type: text/plain\n\ndeep\n";
  std::string binary;
  // Since 131 is odd, (i * 131 + 7) % 256 visits all 256 byte values once per 256 steps. So the
  // 4096 bytes hold each value 16 times, NUL and high bytes included.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);

  // The std::string is built with sizeof minus one, so the embedded NULs are kept and only the
  // literal's terminating NUL is dropped.
  static constexpr char kWithNul[] = "From: a\0b@c.org\nSubject: x\0y\n\nb\0dy\n";
  struct Case {
    std::string_view name;
    std::string raw;
  };
  // 1 << 20 is 1048576 bytes. The repeated rows are sized just past that: 7 × 150000 and 3 ×
  // 350000 bytes, both 1050000.
  const Case cases[] = {
      {"empty bytes", ""},
      {"no headers", "\n\njust text\n"},
      {"binary garbage", binary},
      {"a 1 MB header line", "Subject: " + std::string(1 << 20, 'x') + "\nFrom: a@b.org\n\nbody\n"},
      {"a 1 MB address line", "To: " + std::string(1 << 20, '<') + "\n\nbody\n"},
      {"500 nested multiparts", nested},
      {"a 1 MB run of ampersands in HTML",
       "Content-Type: text/html\n\n" + std::string(1 << 20, '&')},
      {"a 1 MB subject of unterminated encoded words",
       "Subject: " + repeated("=?a?q?x", 150000) + "\n\nb\n"},
      {"a 1 MB address line of open quotes and brackets",
       "To: " + repeated("\"<(", 350000) + "\n\nb\n"},
      {"unterminated quotes and comments", "From: \"Ann (x <a@b\nTo: (((\nMessage-ID: <<<\n\nb\n"},
      {"NUL bytes in headers", std::string(kWithNul, sizeof kWithNul - 1)},
  };
  for (const Case& c : cases) {
    const auto m = parse_message(c.raw, 0, FolderRole::Inbox);
    // An absent result is accepted for any row. The empty input alone must be absent, as checked
    // after the loop.
    if (!m) continue;
    EXPECT_TRUE(base::utf8::is_valid(m->subject)) << c.name;
    EXPECT_TRUE(base::utf8::is_valid(m->text_body)) << c.name;
    EXPECT_TRUE(base::utf8::is_valid(m->from.address)) << c.name;
    EXPECT_FALSE(m->subject.empty()) << c.name;
    // A sender may have an empty address only if it has a name.
    EXPECT_TRUE(!m->from.address.empty() || m->from.name) << c.name;
  }
  EXPECT_EQ(parse_message("", 0, FolderRole::Inbox), std::nullopt);
}

// A message the client cannot read in full is kept and marked, so that the reader can say so.
TEST(ParseMessage, AMessageNotReadInFullIsMarked) {
  // Builds a message whose body nests depth multiparts, each part opening the next boundary, with
  // one text part "deep" at the bottom.
  const auto nested = [](int depth) {
    std::string raw =
        "From: a@b.org\nSubject: Deep\nContent-Type: multipart/mixed; boundary=\"b0\"\n\n";
    for (int i = 1; i <= depth; ++i) {
      raw += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=\"b" +
             std::to_string(i) + "\"\n\n";
    }
    raw += "--b" + std::to_string(depth) + "\nContent-Type: text/plain\n\ndeep\n";
    return raw;
  };
  struct Case {
    std::string_view name;
    std::string raw;
    bool incomplete;
    std::string_view body;
  };
  // The nesting limit lies between 60 and 500. Sixty levels still yield the deep text. Five
  // hundred yield a message marked incomplete with an empty text body, rather than no message.
  const Case cases[] = {
      {"a plain message", "From: a@b.org\nSubject: s\n\nbody\n", false, "body\n"},
      {"nesting within the limit", nested(60), false, "deep\n"},
      {"nesting past the limit", nested(500), true, ""},
  };
  for (const Case& c : cases) {
    const auto m = parse_message(c.raw, 0, FolderRole::Inbox);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->incomplete, c.incomplete) << c.name;
    EXPECT_EQ(m->text_body, c.body) << c.name;
  }

  // unreadable_message builds a message from no raw bytes: it has the placeholder sender and "(no
  // subject)", is marked incomplete, and carries the folder, read flag and date it is given.
  const mail::MailMessage unreadable =
      mail::ingest::unreadable_message("INBOX/7", FolderRole::Archive, true, false, 42);
  EXPECT_TRUE(unreadable.incomplete);
  EXPECT_EQ(unreadable.subject, "(no subject)");
  EXPECT_EQ(unreadable.from.address, mail::kPlaceholderSender);
  EXPECT_EQ(unreadable.folder, FolderRole::Archive);
  EXPECT_TRUE(unreadable.read);
  EXPECT_EQ(unreadable.date, 42);
  // The same first argument with another read flag and date gives the same id; another first
  // argument gives another id.
  EXPECT_EQ(unreadable.id,
            mail::ingest::unreadable_message("INBOX/7", FolderRole::Archive, false, false, 0).id);
  EXPECT_NE(unreadable.id,
            mail::ingest::unreadable_message("INBOX/8", FolderRole::Archive, true, false, 42).id);
}

}  // namespace
