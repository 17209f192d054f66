// The outgoing message builder: recipient parsing, and messages re-parsed with GMime to check
// their structure, headers, line ends and decoded content.
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "draft_attachments/attachment_content.hpp"
#include "outgoing/gmime_handle.hpp"
#include "outgoing/outgoing_message.hpp"
#include "outgoing/recipients.hpp"
#include "support/temp_dir.hpp"

namespace mail::outgoing {
namespace {

TEST(ParseRecipients, SplitsAndParsesEachEntry) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<Contact> expected;
  } cases[] = {
      {"named entry, semicolon, bare address, empty pieces and trailing spaces",
       "Ann Lee <ann@x.org>; bob@y.org,,  ",
       {Contact::make("Ann Lee", "ann@x.org"), Contact::from_address("bob@y.org")}},
      {"quoted display name", "\"Ann Lee\" <ann@x.org>", {Contact::make("Ann Lee", "ann@x.org")}},
      {"comma inside the name splits it",
       "Lee, Ann <ann@x.org>",
       {Contact::from_address("Lee"), Contact::make("Ann", "ann@x.org")}},
      {"only angle brackets", " < ann@x.org > ", {Contact::from_address("ann@x.org")}},
      {"no closing bracket", "Ann <ann@x.org", {Contact::from_address("Ann <ann@x.org")}},
      {"text after the bracket is ignored",
       "Ann <ann@x.org> (work)",
       {Contact::make("Ann", "ann@x.org")}},
      {"quotes only make no name", "\"\" <ann@x.org>", {Contact::from_address("ann@x.org")}},
      {"nothing", " ,; ", {}},
      {"broken UTF-8 is repaired, never trimmed apart",
       "ann@x.org, \xc3",
       {Contact::from_address("ann@x.org"), Contact::from_address("\uFFFD")}},
  };
  // The case name is streamed into a failure so the message shows which input went wrong.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_recipients(c.input), c.expected) << c.name;
  }
}

// Only the CR of a CR LF pair is dropped; a lone CR stays. For example "a\r\nb\rc" becomes
// "a\nb\rc". Decoded text parts come back with CR LF, and this lets them be compared with LF-based
// drafts.
std::string unix_lines(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// A built message read back with GMime.
class Parsed {
 public:
  // GMime is readied before any of its calls. The bytes are wrapped in a memory stream, a parser
  // reads the stream, and only the constructed message is kept in message_.
  explicit Parsed(const std::string& bytes) {
    ensure_gmime_ready();
    auto stream = adopt(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    auto parser = adopt(g_mime_parser_new_with_stream(stream.get()));
    message_ = adopt(g_mime_parser_construct_message(parser.get(), nullptr));
  }
  GMimeMessage* message() const { return message_.get(); }

  // A missing header gives nullopt rather than an empty string, so tests can assert that a header
  // such as Bcc is absent.
  std::optional<std::string> header(const char* name) const {
    const char* value = g_mime_object_get_header(GMIME_OBJECT(message_.get()), name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::string subject() const { return g_mime_message_get_subject(message_.get()); }
  std::string addresses(GMimeAddressType kind) const {
    char* text = internet_address_list_to_string(g_mime_message_get_addresses(message_.get(), kind),
                                                 nullptr, FALSE);
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  // "multipart/mixed[text/plain,application/pdf:report.pdf]"
  std::string structure() const { return describe(g_mime_message_get_mime_part(message_.get())); }
  // Decoded content of the leaf parts, depth first, line ends as LF.
  std::vector<std::string> contents() const {
    std::vector<std::string> out;
    // Leaves are gathered depth first, in part order, by collect.
    collect(g_mime_message_get_mime_part(message_.get()), out);
    return out;
  }

 private:
  // The result is built recursively: the part's MIME type, then either the children in order
  // inside brackets for a multipart, or ":filename" for a leaf that has one. A text body plus one
  // attachment reads "multipart/mixed[text/plain,application/pdf:report.pdf]".
  static std::string describe(GMimeObject* object) {
    char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
    std::string out = type;
    g_free(type);
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* mp = GMIME_MULTIPART(object);
      out += "[";
      for (int i = 0; i < g_mime_multipart_get_count(mp); ++i) {
        if (i > 0) out += ",";
        out += describe(g_mime_multipart_get_part(mp, i));
      }
      out += "]";
    } else if (const char* filename = g_mime_part_get_filename(GMIME_PART(object))) {
      out += std::string(":") + filename;
    }
    return out;
  }
  // Multiparts recurse into their parts in order. A leaf's content is written through its data
  // wrapper into a memory stream, which gives the decoded bytes rather than the transfer-encoded
  // ones.
  static void collect(GMimeObject* object, std::vector<std::string>& out) {
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* mp = GMIME_MULTIPART(object);
      for (int i = 0; i < g_mime_multipart_get_count(mp); ++i) {
        collect(g_mime_multipart_get_part(mp, i), out);
      }
      return;
    }
    auto sink = adopt(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(object)), sink.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    // The text is built from pointer and length, so embedded NUL bytes such as the PDF's survive.
    std::string text(reinterpret_cast<const char*>(bytes->data), bytes->len);
    const bool is_text =
        g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", "*");
    // Only text parts have CR LF turned into LF. Binary parts stay byte for byte, so a stray CR LF
    // in the PNG signature is not altered.
    out.push_back(is_text ? unix_lines(text) : text);
  }

  base::GObjectPtr<GMimeMessage> message_;
};

// The invitation uses CR LF line ends. An LF-only one is refused, as
// AttachmentAndInvitationFailuresBuildNothing checks.
const std::string kInvitation =
    "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:42@example.org\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// Each test gets a fresh temporary directory with a blob store in its "blobs" subdirectory. dir_
// is declared before store_, so it is constructed first and exists when the store opens inside it.
class OutgoingMessageTest : public ::testing::Test {
 protected:
  OutgoingMessageTest() : store_(*zelk_doc::BlobStore::open(dir_ / "blobs")) {}

  // The content is stored and the attachment record returned. Dereferencing assumes the store
  // accepted it.
  DraftAttachment retain(const std::string& bytes, const std::string& name) {
    return *retain_attachment_content(store_, bytes, name);
  }
  std::expected<std::string, std::string> build(const DraftData& draft,
                                                const Contact& sender = kSender) {
    return build_outgoing_message(store_, sender, draft);
  }

  // A baseline draft with one named recipient, a subject and an LF body. Each test changes only
  // the fields it checks.
  static DraftData draft() {
    DraftData d;
    d.to = "Bob Stone <bob@example.net>";
    d.subject = "Quarterly figures";
    d.body = "Hello Bob,\nthe figures are attached.\n";
    return d;
  }

  inline static const Contact kSender = Contact::make("Alice Hart", "alice@example.org");
  test_support::TempDir dir_;
  zelk_doc::BlobStore store_;
};

TEST_F(OutgoingMessageTest, StructureFollowsTheDraft) {
  // Explicit lengths are needed because the PDF bytes contain a NUL, which would end a plain
  // C-string literal. The PNG signature holds CR LF, so it also shows that binary parts are not
  // line-converted.
  const std::string pdf("%PDF-1.7\0\x01\x02\xff", 12);
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  // Each flag adds one kind of part to the draft. The expected structure string fixes both the
  // nesting and the order of the parts.
  struct Case {
    const char* name;
    bool html;
    bool attachments;
    bool calendar;
    std::string structure;
  } cases[] = {
      {"text only", false, false, false, "text/plain"},
      {"text and html", true, false, false, "multipart/alternative[text/plain,text/html]"},
      {"text with attachments", false, true, false,
       "multipart/mixed[text/plain,application/pdf:report.pdf,image/png:chart.png]"},
      {"html, attachments and invitation last", true, true, true,
       "multipart/mixed[multipart/alternative[text/plain,text/html],application/pdf:report.pdf,"
       "image/png:chart.png,text/calendar:invitation.ics]"},
      {"invitation without attachments", false, false, true,
       "multipart/mixed[text/plain,text/calendar:invitation.ics]"},
  };
  for (const auto& c : cases) {
    DraftData d = draft();
    // Expected contents are appended in the order the parts must appear: plain body, HTML body,
    // attachments, then the invitation.
    std::vector<std::string> expected_contents = {d.body};
    if (c.html) {
      d.html_body = "<p>Hello <b>Bob</b></p>";
      expected_contents.push_back(*d.html_body);
    }
    if (c.attachments) {
      d.attachments = {retain(pdf, "report.pdf"), retain(png, "chart.png")};
      expected_contents.insert(expected_contents.end(), {pdf, png});
    }
    if (c.calendar) {
      d.calendar_ics = kInvitation;
      expected_contents.push_back(unix_lines(kInvitation));
    }
    const auto bytes = build(d);
    ASSERT_TRUE(bytes.has_value()) << c.name << ": " << bytes.error();
    const Parsed parsed(*bytes);
    EXPECT_EQ(parsed.structure(), c.structure) << c.name;
    EXPECT_EQ(parsed.contents(), expected_contents) << c.name;
  }
}

// Text body plus invitation gives multipart/mixed[text/plain,text/calendar], so part index 1 is
// the calendar. Its Content-Type must carry method=REQUEST.
TEST_F(OutgoingMessageTest, InvitationPartCarriesTheRequestMethod) {
  DraftData d = draft();
  d.calendar_ics = kInvitation;
  const auto bytes = build(d);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const Parsed parsed(*bytes);
  GMimeObject* last =
      g_mime_multipart_get_part(GMIME_MULTIPART(g_mime_message_get_mime_part(parsed.message())), 1);
  EXPECT_STREQ(g_mime_object_get_content_type_parameter(last, "method"), "REQUEST");
}

// The draft stresses the encoder: 5000- and 4000-character runs, non-ASCII in names, subject and
// filename, and a body that mixes LF and CR LF.
TEST_F(OutgoingMessageTest, HeadersAndLineEnds) {
  DraftData d = draft();
  d.to = "Bob Stone <bob@example.net>, \"Zoë Ünal\" <zoe@example.net>";
  d.cc = "carol@example.net";
  d.bcc = "Secret Sam <sam@hidden.example>; tom@hidden.example";
  d.subject = "Grüße — Zahlen für Q3";
  d.body = std::string(5000, 'x') + "\nü " + std::string(3000, 'y') + "\r\nlast";
  d.html_body = "<p>" + std::string(4000, 'z') + "</p>";
  d.attachments = {retain("bytes", "Résumé final.pdf")};
  const auto bytes = build(d);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();

  // Every LF must follow a CR, every CR must precede an LF, and no byte may be 0x80 or above. Each
  // line may hold at most 998 bytes before its CR. Example: line_start 0 and LF at 10 put the CR
  // at 9, giving 10-0-1 = 9 bytes.
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    if ((*bytes)[i] == '\n') {
      ASSERT_TRUE(i > 0 && (*bytes)[i - 1] == '\r') << "bare LF at " << i;
      ASSERT_LE(i - line_start - 1, 998u) << "long line at " << line_start;
      line_start = i + 1;
    } else if ((*bytes)[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes->size() && (*bytes)[i + 1] == '\n') << "bare CR at " << i;
    } else {
      ASSERT_LT(static_cast<unsigned char>((*bytes)[i]), 0x80) << "raw 8-bit byte at " << i;
    }
  }

  const Parsed parsed(*bytes);
  EXPECT_EQ(parsed.header("MIME-Version"), "1.0");
  EXPECT_TRUE(parsed.header("Date").has_value());
  EXPECT_EQ(parsed.subject(), d.subject);
  EXPECT_EQ(parsed.addresses(GMIME_ADDRESS_TYPE_FROM), "Alice Hart <alice@example.org>");
  EXPECT_EQ(parsed.addresses(GMIME_ADDRESS_TYPE_TO),
            "Bob Stone <bob@example.net>, Zoë Ünal <zoe@example.net>");
  EXPECT_EQ(parsed.addresses(GMIME_ADDRESS_TYPE_CC), "carol@example.net");
  // Blind-copy recipients must not appear anywhere in the bytes: no Bcc header, no display name
  // and no domain.
  EXPECT_FALSE(parsed.header("Bcc").has_value());
  EXPECT_EQ(bytes->find("hidden.example"), std::string::npos);
  EXPECT_EQ(bytes->find("Secret Sam"), std::string::npos);
  EXPECT_EQ(parsed.structure(),
            "multipart/mixed[multipart/alternative[text/plain,text/html],"
            "application/pdf:Résumé final.pdf]");
  // Both the LF and the CR LF of the draft body come back as LF.
  EXPECT_EQ(parsed.contents().front(), unix_lines(d.body));
}

// Two messages are built from the same draft. Each Message-ID must end at the sender's domain and
// leave out the local host name, and the two ids must differ.
TEST_F(OutgoingMessageTest, MessageIdIsRandomAtTheSendersDomain) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    const auto bytes = build(draft());
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const Parsed parsed(*bytes);
    const char* id = g_mime_message_get_message_id(parsed.message());
    ASSERT_NE(id, nullptr);
    ids.emplace_back(id);
    EXPECT_TRUE(ids.back().ends_with("@example.org")) << ids.back();
    EXPECT_EQ(ids.back().find(host), std::string::npos) << ids.back();
  }
  EXPECT_NE(ids[0], ids[1]);
}

// A reply names its parent and its thread; identifiers that would end the field (they come
// from other people's headers) are left out rather than written.
TEST_F(OutgoingMessageTest, ThreadHeadersNameTheParentAndOnlyWritableIds) {
  // A kept id is wrapped in angle brackets, and References joins them with spaces. An id holding a
  // line break or a space is dropped. A dropped parent means no In-Reply-To at all, while
  // References still lists the good ids.
  struct Case {
    const char* name;
    std::optional<std::string> in_reply_to;
    std::vector<std::string> references;
    std::optional<std::string> expected_in_reply_to;
    std::optional<std::string> expected_references;
  } cases[] = {
      {"not a reply", std::nullopt, {}, std::nullopt, std::nullopt},
      {"reply", "b@x.org", {"a@x.org", "b@x.org"}, "<b@x.org>", "<a@x.org> <b@x.org>"},
      {"line break in the parent id",
       "b@x.org>\r\nBcc: <all@x.org",
       {"b@x.org"},
       std::nullopt,
       "<b@x.org>"},
      {"space in an ancestor", "b@x.org", {"a x", "b@x.org"}, "<b@x.org>", "<b@x.org>"},
  };
  for (const Case& c : cases) {
    DraftData d = draft();
    d.in_reply_to = c.in_reply_to;
    d.references = c.references;
    const auto bytes = build(d);
    ASSERT_TRUE(bytes.has_value()) << c.name << ": " << bytes.error();
    const Parsed parsed(*bytes);
    EXPECT_EQ(parsed.header("In-Reply-To"), c.expected_in_reply_to) << c.name;
    EXPECT_EQ(parsed.header("References"), c.expected_references) << c.name;
    // The injected "Bcc:" in the third case must not turn into a header.
    EXPECT_FALSE(parsed.header("Bcc").has_value()) << c.name;
  }
}

// An empty To list writes no To header. A sender with no display name is labelled with its own
// address, quoted as the name.
TEST_F(OutgoingMessageTest, EmptyListsWriteNoHeaderAndTheLabelNamesTheSender) {
  DraftData d = draft();
  d.to = "";
  const auto bytes = build(d, Contact::from_address("alice@example.org"));
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const Parsed parsed(*bytes);
  EXPECT_FALSE(parsed.header("To").has_value());
  EXPECT_FALSE(parsed.header("Cc").has_value());
  EXPECT_FALSE(parsed.header("Bcc").has_value());
  EXPECT_EQ(parsed.addresses(GMIME_ADDRESS_TYPE_FROM), "\"alice@example.org\" <alice@example.org>");
}

// Each case must fail and build nothing. The error names the field (recipient address, display
// name, From address). CR, LF and tab are shown escaped as \r, \n and \t, while the C1 character
// U+0085 appears as is.
TEST_F(OutgoingMessageTest, NothingFromTheDraftCanAddAHeader) {
  struct Case {
    const char* name;
    Contact sender;
    std::string to;
    std::string bcc;
    std::string expected;
  } cases[] = {
      {"line break in a bracketed address", kSender, "Eve <eve@x.org\r\nBcc: all@x.org>", "",
       "invalid recipient address: eve@x.org\\r\\nBcc: all@x.org"},
      {"line feed in a bare address", kSender, "eve@x.org\nX-Evil: 1", "",
       "invalid recipient address: eve@x.org\\nX-Evil: 1"},
      {"space in an address", kSender, "Eve <eve x@x.org>", "",
       "invalid recipient address: eve x@x.org"},
      {"C1 control in an address", kSender, "eve\u0085@x.org", "",
       "invalid recipient address: eve\u0085@x.org"},
      {"tab in a blind copy", kSender, "bob@x.org", "sam\t@x.org",
       "invalid recipient address: sam\\t@x.org"},
      {"line break in a display name", kSender, "Eve\r\nBcc: all@x.org <eve@x.org>", "",
       "invalid display name: Eve\\r\\nBcc: all@x.org"},
      {"line break in the sender's address", Contact::make("Alice", "alice@x.org\r\nBcc: a@x.org"),
       "bob@x.org", "", "invalid From address: alice@x.org\\r\\nBcc: a@x.org"},
      {"line break in the sender's name", Contact::make("Alice\nX-Evil: 1", "alice@x.org"),
       "bob@x.org", "", "invalid display name: Alice\\nX-Evil: 1"},
  };
  for (const auto& c : cases) {
    DraftData d = draft();
    d.to = c.to;
    d.bcc = c.bcc;
    const auto bytes = build(d, c.sender);
    ASSERT_FALSE(bytes.has_value()) << c.name;
    EXPECT_EQ(bytes.error(), c.expected) << c.name;
  }
}

// Line breaks in the subject and in an attachment's MIME type do not fail the build. They must not
// start a new header line, and the attachment part still parses as text/plain.
TEST_F(OutgoingMessageTest, SubjectAndAttachmentTypesStayInsideTheirFields) {
  DraftData d = draft();
  d.subject = "Hi\r\nBcc: all@x.org\r\nX-Evil: 1";
  DraftAttachment attachment = retain("data", "notes.txt");
  attachment.mime = "text/plain; charset=\"x\"\r\nX-Evil: 2";
  d.attachments = {attachment};
  const auto bytes = build(d);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(bytes->find("\r\nX-Evil"), std::string::npos);
  EXPECT_EQ(bytes->find("\r\nBcc"), std::string::npos);
  const Parsed parsed(*bytes);
  EXPECT_FALSE(parsed.header("Bcc").has_value());
  EXPECT_EQ(parsed.structure(), "multipart/mixed[text/plain,text/plain:notes.txt]");
}

// missing keeps the good record but points at content never stored. wrong_size declares one byte
// more than was stored. One bad attachment fails the whole build even when another is good.
TEST_F(OutgoingMessageTest, AttachmentAndInvitationFailuresBuildNothing) {
  const DraftAttachment good = retain("present", "present.txt");
  DraftAttachment missing = good;
  missing.filename = "report.pdf";
  missing.content_id = "mail-attachment:blake3:" + std::string(64, 'a');
  DraftAttachment wrong_size = good;
  wrong_size.size += 1;
  struct Case {
    const char* name;
    std::vector<DraftAttachment> attachments;
    std::optional<std::string> calendar;
    std::string expected;
  } cases[] = {
      {"content not in the store",
       {good, missing},
       std::nullopt,
       "attachment report.pdf is not available on this device yet"},
      {"declared size differs",
       {wrong_size},
       std::nullopt,
       "attachment present.txt failed integrity validation"},
      {"invitation with LF line ends",
       {},
       "BEGIN:VCALENDAR\nMETHOD:REQUEST\nEND:VCALENDAR\n",
       "calendar invitation is not a bounded METHOD:REQUEST VCALENDAR"},
  };
  for (const auto& c : cases) {
    DraftData d = draft();
    d.attachments = c.attachments;
    d.calendar_ics = c.calendar;
    const auto bytes = build(d);
    ASSERT_FALSE(bytes.has_value()) << c.name;
    EXPECT_EQ(bytes.error(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace mail::outgoing
