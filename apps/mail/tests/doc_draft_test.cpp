/*
 * Checks that a draft survives a round trip through the document's "draft" map. Saving and then
 * loading gives back every field, and saving an identical draft adds no change. Optional HTML and
 * invitation keys are deleted when the draft lacks them. Damaged stored values load as defaults or
 * are left out one by one. Discarding clears the draft's own fields but keeps the map and any keys
 * it does not own.
 */
#include <gtest/gtest.h>

#include "doc/local_store.hpp"

namespace {

using zelk_document::Document;
using zelk_document::ROOT;
namespace doc = mail::doc;

const std::string kInvitation =
    "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:event-1@example.org\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// The content id is the fixed prefix plus 64 copies of one digit, so '1' and '2' give two distinct
// ids of the accepted shape. The mime type and size are fixed, so attachments differ only in id
// and name.
mail::DraftAttachment attachment(char digit, std::string name) {
  return {"mail-attachment:blake3:" + std::string(64, digit), std::move(name), "text/plain", 10};
}

// Every field is set, including both optional ones and two attachments, so one round trip covers
// each stored key.
mail::DraftData full_draft() {
  mail::DraftData d;
  d.to = "a@example.org";
  d.cc = "c@example.org";
  d.bcc = "b@example.org";
  d.subject = "Plans";
  d.body = "Hello\nthere";
  d.html_body = "<p>Hello</p>";
  d.calendar_ics = kInvitation;
  d.attachments = {attachment('1', "a.txt"), attachment('2', "b.txt")};
  return d;
}

TEST(LocalStoreDraft, SavedDraftLoadsBackEqual) {
  Document d;
  EXPECT_EQ(doc::load_draft(d), mail::DraftData{});
  doc::save_draft(d, full_draft());
  EXPECT_EQ(doc::load_draft(d), full_draft());
  // Saving an equal draft must leave the heads untouched, so save_draft must not record a change
  // when nothing differs.
  const auto heads = d.get_heads();
  doc::save_draft(d, full_draft());
  EXPECT_EQ(d.get_heads(), heads);
}

TEST(LocalStoreDraft, ADraftWithoutHtmlOrInvitationDropsTheStoredOnes) {
  Document d;
  doc::save_draft(d, full_draft());
  mail::DraftData plain = full_draft();
  plain.html_body.reset();
  plain.calendar_ics.reset();
  doc::save_draft(d, plain);
  // value() aborts the test if the draft map is missing after saving. The two checks then show the
  // optional keys were deleted, not stored as empty text.
  const auto map = doc::get_map(d, ROOT, "draft").value();
  EXPECT_FALSE(doc::get_entry(d, map, "html_body"));
  EXPECT_FALSE(doc::get_entry(d, map, "calendar_ics"));
  EXPECT_EQ(doc::load_draft(d), plain);
  // An empty HTML body is still a body.
  plain.html_body = "";
  // The empty string must be stored and must not be treated as absent, so it loads back as an
  // engaged optional holding "".
  doc::save_draft(d, plain);
  EXPECT_EQ(doc::load_draft(d).html_body, "");
}

TEST(LocalStoreDraft, DamagedStoredValuesLoadAsEmpty) {
  struct Case {
    const char* name;
    std::string key;
    zelk_document::Scalar value;
    mail::DraftData expected;
  };
  mail::DraftData base;
  base.to = "x@example.org";
  mail::DraftData two = base;
  two.attachments = {attachment('1', "a.txt")};
  // Each case overwrites one key of an otherwise valid saved draft. The expected draft is base
  // with that field at its default. The exception is the mixed attachment list, which keeps its
  // one valid entry and loses the one with a malformed content id.
  const Case cases[] = {
      {"attachments not JSON", "attachments", zelk_document::text_scalar("[{"), base},
      {"attachments not a list", "attachments", zelk_document::text_scalar("{}"), base},
      {"attachments as a number", "attachments", zelk_document::int_scalar(3), base},
      {"an invalid attachment is left out", "attachments",
       zelk_document::text_scalar(
           R"([{"content_id":"mail-attachment:blake3:)" + std::string(64, '1') +
           R"(","filename":"a.txt","mime":"text/plain","size":10},)"
           R"({"content_id":"nope","filename":"b.txt","mime":"text/plain","size":1}])"),
       two},
      {"invitation that fails the check", "calendar_ics",
       zelk_document::text_scalar("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"), base},
      {"subject of another kind", "subject", zelk_document::bool_scalar(true), base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d;
    doc::save_draft(d, base);
    (void)d.put(doc::get_map(d, ROOT, "draft").value(), c.key, c.value);
    EXPECT_EQ(doc::load_draft(d), c.expected);
  }
  // A "draft" key that holds a scalar instead of a map must also load as the default draft.
  Document scalar_draft;
  (void)scalar_draft.put(ROOT, std::string("draft"), zelk_document::text_scalar("x"));
  EXPECT_EQ(doc::load_draft(scalar_draft), mail::DraftData{});
}

TEST(LocalStoreDraft, DiscardKeepsAnEmptyDraftMap) {
  Document d;
  doc::discard_draft(d);  // no draft yet: nothing to delete
  doc::save_draft(d, full_draft());
  (void)d.put(doc::get_map(d, ROOT, "draft").value(), std::string("other"),
              zelk_document::bool_scalar(true));
  // Only the draft's own fields go. The map and the foreign "other" key stay, and loading then
  // gives the default draft.
  doc::discard_draft(d);
  const auto map = doc::get_map(d, ROOT, "draft");
  ASSERT_TRUE(map);
  EXPECT_EQ(doc::document_key_text(d, *map), (std::vector<std::string>{"other"}));
  EXPECT_EQ(doc::load_draft(d), mail::DraftData{});
}

}  // namespace
