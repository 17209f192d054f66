/*
 * Tests the draft-attachment rules and the path that puts attachment bytes into a
 * content-addressed blob store and reads them back. The AttachmentRules tests drive validation,
 * name cleaning, MIME cleaning and list cleaning through table cases set at each limit: 32 MiB per
 * attachment, 180 characters per name, 127 per MIME type, and 16 entries and 128 MiB per list.
 * BlobFixture gives each test a fresh BlobStore in its own temporary folder. stage_attachment
 * reads from a descriptor and retain_attachment_content takes bytes directly.
 * load_attachment_content then checks the stored content against the metadata before handing it
 * back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "doc/blob_store.hpp"
#include "draft_attachments/attachment_content.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "support/temp_dir.hpp"

namespace {

using mail::DraftAttachment;
using mail::kMaxAttachmentBytes;

// Used only to build the list-total cases in whole mebibytes.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Builds a well-formed id from 64 copies of one digit, so different digits give distinct ids. Only
// lowercase hex passes, as the uppercase case shows.
std::string content_id(char digit) {
  return mail::attachment_content_id(std::string(64, digit));
}

// Every field other than the one under test is valid by default, so each table case varies exactly
// one thing.
DraftAttachment attachment(std::string id, std::uint64_t size, std::string name = "a.txt") {
  return DraftAttachment{std::move(id), std::move(name), "text/plain", size};
}

// A key of 64 hex digits made unique by `n`.
std::string numbered_id(unsigned n) {
  // The last two digits encode the low byte of `n`, so ids stay distinct for n below 256. For
  // example, n = 17 gives 0x11 and a key ending in "11".
  std::string key(64, '0');
  key[62] = "0123456789abcdef"[(n >> 4) & 0xf];
  key[63] = "0123456789abcdef"[n & 0xf];
  return mail::attachment_content_id(key);
}

class BlobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failing ASSERT in SetUp ends the test before the body can dereference the empty store_.
    auto opened = zelk_doc::BlobStore::open(dir_ / "blobs");
    ASSERT_TRUE(opened) << opened.error();
    store_.emplace(std::move(*opened));
  }
  // A file in the temporary folder, opened read-only.
  int open_file(const std::string& name, const std::string& bytes) {
    // EXPECT rather than ASSERT because the helper returns a value; a failed write shows up as
    // open returning -1.
    EXPECT_TRUE(base::write_file_atomically(dir_ / name, bytes));
    // The caller hands this descriptor to stage_attachment, which closes it, as the descriptor
    // test below checks.
    return ::open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC);
  }

  test_support::TempDir dir_;
  // Held in an optional because a BlobStore only comes from open(), which can fail and runs after
  // the fixture is built.
  std::optional<zelk_doc::BlobStore> store_;
};

TEST(AttachmentRules, ContentIdsAndValidity) {
  struct Case {
    const char* name;
    DraftAttachment input;
    bool valid;
  };
  // The key must be exactly 64 lowercase hex digits behind the fixed prefix. Any other length,
  // case, prefix or a path fragment fails.
  const std::string ok = content_id('a');
  // Sizes are checked inclusively: 32 MiB passes and one byte more fails. Name length counts
  // characters rather than bytes, because 180 "é" (360 bytes) pass. Names may not hold separators,
  // C0 or C1 controls, DEL or malformed UTF-8. A MIME type needs a slash and at most 127
  // characters: "a/" plus 125 is 127.
  const Case cases[] = {
      {"plain attachment", attachment(ok, 1024), true},
      {"exactly 32 MiB", attachment(ok, kMaxAttachmentBytes), true},
      {"one byte over 32 MiB", attachment(ok, kMaxAttachmentBytes + 1), false},
      {"uppercase hex digits", attachment(mail::attachment_content_id(std::string(64, 'A')), 1),
       false},
      {"63 digits", attachment(mail::attachment_content_id(std::string(63, 'a')), 1), false},
      {"65 digits", attachment(mail::attachment_content_id(std::string(65, 'a')), 1), false},
      {"key without the prefix", attachment(std::string(64, 'a'), 1), false},
      {"other hash name", attachment("mail-attachment:sha256:" + std::string(64, 'a'), 1), false},
      {"path in the key", attachment(mail::attachment_content_id("../" + std::string(61, 'a')), 1),
       false},
      {"empty name", attachment(ok, 1, ""), false},
      {"slash in the name", attachment(ok, 1, "a/b"), false},
      {"backslash in the name", attachment(ok, 1, "a\\b"), false},
      {"line feed in the name", attachment(ok, 1, "a\nb"), false},
      {"DEL in the name", attachment(ok, 1, "a\x7f"), false},
      {"C1 control in the name", attachment(ok, 1, "a\xc2\x85"), false},
      {"invalid UTF-8 in the name", attachment(ok, 1, "a\xc0\xaf"), false},
      {"180 characters", attachment(ok, 1, std::string(180, 'n')), true},
      {"181 characters", attachment(ok, 1, std::string(181, 'n')), false},
      {"180 two-byte characters",
       attachment(ok, 1,
                  [] {
                    // Builds 180 two-byte characters, twice the byte count of the 180-character
                    // limit.
                    std::string s;
                    for (int i = 0; i < 180; ++i) s += "\xc3\xa9";
                    return s;
                  }()),
       true},
      {"MIME without slash", DraftAttachment{ok, "a", "text", 1}, false},
      {"MIME of 128 characters", DraftAttachment{ok, "a", "a/" + std::string(126, 'b'), 1}, false},
      {"MIME of 127 characters", DraftAttachment{ok, "a", "a/" + std::string(125, 'b'), 1}, true},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, since every case shares one EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mail::is_valid_attachment(c.input), c.valid);
  }
}

TEST(AttachmentRules, SanitizeAttachmentName) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // 200 "é" make 400 bytes; the 180 characters kept are 360 bytes, hence substr(0, 360) below.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
  // The name keeps only what follows the last slash or backslash, with controls dropped and blanks
  // trimmed. Empty, ".", ".." or nothing left become "attachment". A malformed sequence becomes
  // U+FFFD, so an over-long slash never acts as a separator. Literals are split after "\x9b" and
  // "\xaf" because a hex escape would otherwise swallow the following "b".
  const Case cases[] = {
      {"plain", "report.pdf", "report.pdf"},
      {"parent-directory components", "../../etc/passwd", "passwd"},
      {"backslash path", "C:\\Users\\me\\Scan.PDF", "Scan.PDF"},
      {"mixed separators", "a\\b/c\\d.txt", "d.txt"},
      {"control characters dropped", "re\x01po\nrt\x7f.txt", "report.txt"},
      {"C1 control dropped",
       "a\xc2\x9b"
       "b",
       "ab"},
      {"trimmed", "  notes.txt \t", "notes.txt"},
      {"only spaces", "    ", "attachment"},
      {"empty", "", "attachment"},
      {"trailing slash", "dir/", "attachment"},
      {"dot", ".", "attachment"},
      {"dot dot", "..", "attachment"},
      {"200 characters cut to 180", std::string(200, 'x'), std::string(180, 'x')},
      {"cut counts characters, not bytes", accents, accents.substr(0, 360)},
      {"over-long encoding of slash is no separator",
       "a\xc0\xaf"
       "b",
       "a\xef\xbf\xbd"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = mail::sanitize_attachment_name(c.input);
    EXPECT_EQ(got, c.expected);
    // Checks that each cleaned name also passes validation, so cleaning and validation agree on
    // every input here.
    EXPECT_TRUE(mail::is_valid_attachment(DraftAttachment{content_id('a'), got, "a/b", 1}));
  }
}

TEST(AttachmentRules, NormalizeMimeKeepsOnlyABareType) {
  struct Case {
    const char* name;
    std::string input;
    const char* expected;
  };
  // Parameters after ';' and quote, backslash and non-ASCII bytes are dropped one by one; "ä"
  // loses both of its bytes. A value without a single slash that has text on both sides, and both
  // header-injection inputs, fall back to application/octet-stream.
  const Case cases[] = {
      {"plain", "application/pdf", "application/pdf"},
      {"trimmed", "  image/png \n", "image/png"},
      {"parameter dropped", "text/plain; charset=utf-8", "text/plain"},
      {"header injection", "text/plain\r\nBcc: victim@example.org", "application/octet-stream"},
      {"header injection without parameter", "text/html\r\nX: y", "application/octet-stream"},
      {"leading slash", "/plain", "application/octet-stream"},
      {"trailing slash", "text/", "application/octet-stream"},
      {"no slash", "text", "application/octet-stream"},
      {"two slashes", "a/b/c", "application/octet-stream"},
      {"quotes and backslashes dropped", "te\"xt/pl\\ain", "text/plain"},
      {"empty", "", "application/octet-stream"},
      {"non-ASCII dropped", "text/pl\xc3\xa4in", "text/plin"},
      {"cut to 127 characters", "a/" + std::string(200, 'b'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = mail::normalize_mime(c.input);
    // A null expected marks the one case whose result is built at run time: 202 characters cut to
    // 127.
    if (c.expected) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_EQ(got, "a/" + std::string(125, 'b'));
    }
  }
}

TEST(AttachmentRules, NormalizeDraftAttachmentsAtTheLimits) {
  struct Case {
    const char* name;
    std::vector<DraftAttachment> input;
    std::vector<std::string> kept_ids;
  };
  // Seventeen valid entries, of which only the first sixteen are kept.
  std::vector<DraftAttachment> seventeen;
  std::vector<std::string> first_sixteen;
  for (unsigned i = 0; i < 17; ++i) {
    seventeen.push_back(attachment(numbered_id(i), 1));
    if (i < 16) first_sixteen.push_back(numbered_id(i));
  }
  std::vector<DraftAttachment> totals;
  // Trace: entries 0 to 3 make 120 MiB; entry 4 would reach 150 and is skipped; entry 5 brings the
  // total to exactly 128 MiB; entry 6 would pass it. A later entry that still fits is kept, so the
  // cap skips entries rather than stopping.
  for (unsigned i = 0; i < 5; ++i) totals.push_back(attachment(numbered_id(i), 30 * kMiB));
  totals.push_back(attachment(numbered_id(5), 8 * kMiB));
  totals.push_back(attachment(numbered_id(6), 1));
  // The slash makes entry 0 invalid. Dropping it frees a slot, so all of entries 1 to 16 fit in
  // the sixteen.
  std::vector<DraftAttachment> invalid_not_counted = {attachment(numbered_id(0), 1, "a/b")};
  for (unsigned i = 1; i <= 16; ++i) invalid_not_counted.push_back(attachment(numbered_id(i), 1));
  std::vector<std::string> sixteen_after_invalid;
  for (unsigned i = 1; i <= 16; ++i) sixteen_after_invalid.push_back(numbered_id(i));
  const Case cases[] = {
      {"seventeen keep the first sixteen", seventeen, first_sixteen},
      {"30 MiB fifth dropped, 8 MiB reaches 128 MiB exactly, then nothing fits",
       totals,
       {numbered_id(0), numbered_id(1), numbered_id(2), numbered_id(3), numbered_id(5)}},
      {"duplicate content id keeps the first",
       {attachment(numbered_id(1), 5, "first"), attachment(numbered_id(1), 5, "second"),
        attachment(numbered_id(2), 5)},
       {numbered_id(1), numbered_id(2)}},
      {"invalid entries dropped and not counted", invalid_not_counted, sixteen_after_invalid},
      {"empty list", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = mail::normalize_draft_attachments(c.input);
    std::vector<std::string> ids;
    for (const auto& a : got) ids.push_back(a.content_id);
    EXPECT_EQ(ids, c.kept_ids);
  }
  // The table compares ids only; this checks by file name that the first of two duplicates is the
  // one kept.
  const auto first = mail::normalize_draft_attachments(std::vector<DraftAttachment>{
      attachment(numbered_id(1), 5, "first"), attachment(numbered_id(1), 5, "second")});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].filename, "first");
}

TEST(AttachmentRules, NormalizedListCarriesOnlyBareMimeTypes) {
  // The kept entries carry cleaned types: "weird\r\n/x y" loses its CR, LF and space to become
  // weird/xy, and the parameter cut removes the injected Bcc line.
  const auto got = mail::normalize_draft_attachments(std::vector<DraftAttachment>{
      DraftAttachment{numbered_id(1), "a.txt", "text/plain;\r\nBcc: x@example.org", 1},
      DraftAttachment{numbered_id(2), "b.bin", "weird\r\n/x y", 1}});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].mime, "text/plain");
  EXPECT_EQ(got[1].mime, "weird/xy");
}

TEST_F(BlobFixture, StagingAtTheSizeBoundary) {
  struct Case {
    const char* name;
    std::size_t size;
    const char* error;  // nullptr: staged
  };
  const Case cases[] = {
      {"empty file", 0, nullptr},
      {"exactly 32 MiB", kMaxAttachmentBytes, nullptr},
      {"one byte over", kMaxAttachmentBytes + 1, "attachments are limited to 32 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The over-limit case allocates one byte more than 32 MiB; the atomic write replaces "pick" on
    // each pass.
    const std::string bytes(c.size, 'z');
    // Only the size of what is read decides here. Zero bytes are accepted, and the limit is
    // inclusive as in validation.
    auto got = mail::stage_attachment(*store_, open_file("pick", bytes), "pick.bin");
    if (c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->size, c.size);
    // The id is the prefix plus the BLAKE3 hex of the content, so the same bytes always get the
    // same id.
    EXPECT_EQ(got->content_id, mail::attachment_content_id(zelk_doc::blake3_hex(bytes)));
    EXPECT_TRUE(mail::is_valid_attachment(*got));
    auto back = mail::load_attachment_content(*store_, *got);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == bytes);
  }
}

TEST_F(BlobFixture, StagingNamesAndTypes) {
  struct Case {
    const char* name;
    const char* display_name;
    const char* filename;
    const char* mime;
  };
  const Case cases[] = {
      {"parent directories", "../../secret/report.pdf", "report.pdf", "application/pdf"},
      {"backslashes and upper-case extension", "C:\\docs\\SCAN.PDF", "SCAN.PDF", "application/pdf"},
      {"only spaces", "   ", "attachment", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The display name is cleaned as in sanitize_attachment_name. The type follows the extension
    // regardless of case; a name without a known extension gets application/octet-stream.
    auto got = mail::retain_attachment_content(*store_, "content", c.display_name);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->filename, c.filename);
    EXPECT_EQ(got->mime, c.mime);
  }
  // The name never reaches the store: only the content's key names a file there.
  std::vector<std::string> files;
  // Three retains of the same bytes left exactly one file, named by the digest alone.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "blobs")) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{zelk_doc::blake3_hex("content")});
}

TEST_F(BlobFixture, StagingRefusesWhatIsNotARegularFileAndClosesTheDescriptor) {
  std::filesystem::create_directory(dir_ / "folder");
  // stage_attachment takes ownership of the descriptor. fcntl failing afterwards shows it was
  // closed, both on refusal and on success.
  const int folder = ::open((dir_ / "folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  auto got = mail::stage_attachment(*store_, folder, "folder");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the selected item is not a regular file");
  EXPECT_EQ(::fcntl(folder, F_GETFD), -1);  // closed

  const int file = open_file("f", "x");
  ASSERT_TRUE(mail::stage_attachment(*store_, file, "f"));
  EXPECT_EQ(::fcntl(file, F_GETFD), -1);

  // An invalid descriptor fails at the inspection step, and the system's error text is appended to
  // the message.
  auto bad = mail::stage_attachment(*store_, -1, "gone");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("could not inspect selected file: ")) << bad.error();

  // A descriptor that can be inspected but not read.
  ::close(open_file("w", "x"));
  const int write_only = ::open((dir_ / "w").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(write_only, 0);
  auto unreadable = mail::stage_attachment(*store_, write_only, "w");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "could not read selected file: Bad file descriptor");
  EXPECT_EQ(::fcntl(write_only, F_GETFD), -1);
}

TEST_F(BlobFixture, RetainingReportsAStoreThatCannotWrite) {
  // Turns the store's folder into a plain file, so the already-open store can no longer write
  // there.
  std::filesystem::remove_all(dir_ / "blobs");
  ASSERT_TRUE(base::write_file_atomically(dir_ / "blobs", "not a folder"));
  auto got = mail::retain_attachment_content(*store_, "bytes", "a.txt");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "could not retain attachment content for this draft");
}

TEST_F(BlobFixture, LoadingRefusesMissingTamperedAndInconsistentContent) {
  auto staged = mail::retain_attachment_content(*store_, "original bytes", "a.txt");
  ASSERT_TRUE(staged) << staged.error();
  // With the prefix stripped, the id gives the blob's file name under blobs.
  const std::string key = staged->content_id.substr(mail::kAttachmentContentIdPrefix.size());

  struct Case {
    const char* name;
    DraftAttachment input;
    const char* error;
  };
  DraftAttachment wrong_size = *staged;
  wrong_size.size += 1;
  DraftAttachment absent = *staged;
  absent.content_id = content_id('b');
  DraftAttachment bad_name = *staged;
  bad_name.filename = "x/\r\ny";
  DraftAttachment over_limit = *staged;
  over_limit.size = kMaxAttachmentBytes + 1;
  // Invalid metadata is reported with the cleaned file name, so "x/\r\ny" appears as "y". A size
  // over the limit counts as invalid metadata, while a size that merely differs from the content
  // counts as an integrity failure.
  const Case cases[] = {
      {"declared size differs", wrong_size, "attachment a.txt failed integrity validation"},
      {"content not in this store", absent, "attachment a.txt is not available on this device yet"},
      {"invalid metadata names the cleaned file name", bad_name,
       "attachment y has invalid metadata"},
      {"declared size over the limit", over_limit, "attachment a.txt has invalid metadata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = mail::load_attachment_content(*store_, c.input);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
  }

  // Same length, different bytes: only the digest can tell.
  ASSERT_TRUE(base::write_file_atomically(dir_ / "blobs" / key, "tampered bytes"));
  auto tampered = mail::load_attachment_content(*store_, *staged);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error(), "attachment a.txt failed integrity validation");
}

}  // namespace
