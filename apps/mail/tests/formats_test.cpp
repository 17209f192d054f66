/*
 * Checks the JSON text of mail actions, mail operations, drafts, attachments and local
 * preferences, through base::json's to_text and from_text. The golden cases fix the exact text
 * each value writes and require that reading that text gives back an equal value. The lenient
 * cases list inputs that read successfully although they are not the written form. The refusal
 * cases list inputs that must fail, with an error naming the cause. A last group checks
 * plain_compose_from_text, which turns a preferences file into a yes or no for the plain-text
 * composer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "formats/draft.hpp"
#include "formats/mail_action.hpp"
#include "formats/mail_operation.hpp"
#include "formats/preferences.hpp"

namespace {

using base::json::from_text;
using base::json::to_text;
using mail::DraftAttachment;
using mail::DraftData;
using mail::MailAction;
using mail::MailOperation;
namespace action = mail::action;
namespace operation = mail::operation;

// The same content id is spelled out inside kFullDraftText, so the two must be changed together.
const std::string kAttachmentId =
    "mail-attachment:blake3:6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85";

// Fills every member that is written: to, cc, an empty bcc, subject, body, HTML body, calendar
// text and one attachment. kFullDraftText has only eight keys, so the last two members, left empty
// here, do not appear in the text, and they must read back empty for the equality check to hold.
DraftData full_draft() {
  return DraftData{"a@example.org",
                   "b@example.org",
                   "",
                   "Plans",
                   "Hi",
                   "<p>Hi</p>",
                   "BEGIN:VCALENDAR\r\n",
                   {DraftAttachment{kAttachmentId, "notes.pdf", "application/pdf", 1024}},
                   {},
                   {}};
}

// The exact text that full_draft() writes. Keys appear in declaration order. Inside the raw
// strings, \r\n are the JSON escape sequences, and they read back as the CR LF that full_draft()
// holds in calendar_ics.
const char* kFullDraftText =
    R"({"to":"a@example.org","cc":"b@example.org","bcc":"","subject":"Plans","body":"Hi",)"
    R"("html_body":"<p>Hi</p>","calendar_ics":"BEGIN:VCALENDAR\r\n","attachments":[)"
    R"({"content_id":"mail-attachment:blake3:6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85",)"
    R"("filename":"notes.pdf","mime":"application/pdf","size":1024}]})";

// One named case: a value and the exact text it must write.
template <class T>
struct Golden {
  const char* name;
  T value;
  std::string text;
};

// For each case it writes the value and compares the text byte for byte. It then reads that same
// text back and requires a value equal under operator==, which is the only thing T needs besides
// the json functions.
template <class T>
void check_golden(const std::vector<Golden<T>>& cases) {
  for (const auto& c : cases) {
    // Puts the case name on every failure reported below, since all cases share one loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_text(c.value), c.text);
    auto back = from_text<T>(c.text);
    // ASSERT returns from check_golden, not only from this iteration, so the cases after an
    // unreadable one go unchecked. The reader's error text is printed.
    ASSERT_TRUE(back) << back.error();
    // EXPECT_TRUE on operator== prints no values on failure; the SCOPED_TRACE name is what
    // identifies the case.
    EXPECT_TRUE(*back == c.value);
  }
}

// Shows the writing rules for actions. A struct variant is an object with the variant name as its
// one key. SaveDraft wraps the draft object unchanged. DiscardDraft, a unit variant, is a bare
// string. An empty id list is written as [], absent HTML body and calendar text as null, and no
// attachments as [].
TEST(MailActionFormat, EveryVariantWritesItsGoldenTextAndReadsBack) {
  // Shared by the first three cases; the text keeps the ids in the order given.
  const std::vector<std::string> ids = {"id-1", "id-2"};
  check_golden<MailAction>({
      {"SetRead", action::SetRead{ids, true}, R"({"SetRead":{"ids":["id-1","id-2"],"read":true}})"},
      {"SetStarred", action::SetStarred{ids, false},
       R"({"SetStarred":{"ids":["id-1","id-2"],"starred":false}})"},
      {"Move", action::Move{ids, "archive"},
       R"({"Move":{"ids":["id-1","id-2"],"folder":"archive"}})"},
      {"Purge", action::Purge{{}}, R"({"Purge":{"ids":[]}})"},
      {"AddLabel", action::AddLabel{{"x"}, "work"}, R"({"AddLabel":{"ids":["x"],"label":"work"}})"},
      {"RemoveLabel", action::RemoveLabel{{"x"}, "work"},
       R"({"RemoveLabel":{"ids":["x"],"label":"work"}})"},
      {"CreateFolder", action::CreateFolder{"f1", "Bills"},
       R"({"CreateFolder":{"id":"f1","name":"Bills"}})"},
      {"RenameFolder", action::RenameFolder{"f1", "Paid"},
       R"({"RenameFolder":{"id":"f1","name":"Paid"}})"},
      {"DeleteFolder", action::DeleteFolder{"f1"}, R"({"DeleteFolder":{"id":"f1"}})"},
      {"SaveDraft", action::SaveDraft{full_draft()},
       std::string(R"({"SaveDraft":)") + kFullDraftText + "}"},
      {"SaveDraft without optionals",
       action::SaveDraft{DraftData{"a", "", "", "", "", {}, {}, {}, {}, {}}},
       R"({"SaveDraft":{"to":"a","cc":"","bcc":"","subject":"","body":"",)"
       R"("html_body":null,"calendar_ics":null,"attachments":[]}})"},
      {"DiscardDraft", action::DiscardDraft{}, R"("DiscardDraft")"},
  });
}

// Unit operations write as bare strings and the others as one-key objects. UINT64_MAX must come
// out as all twenty digits, 18446744073709551615, so the index is written as an exact unsigned
// 64-bit integer; a double would round it to 2^64.
TEST(MailOperationFormat, EveryVariantWritesItsGoldenTextAndReadsBack) {
  check_golden<MailOperation>({
      {"ComposeNew", operation::ComposeNew{}, R"("ComposeNew")"},
      {"RefreshCurrentFolder", operation::RefreshCurrentFolder{}, R"("RefreshCurrentFolder")"},
      {"RevealFolder", operation::RevealFolder{"inbox"}, R"({"RevealFolder":{"folder":"inbox"}})"},
      {"RevealAccount", operation::RevealAccount{"acc"}, R"({"RevealAccount":{"id":"acc"}})"},
      {"RevealMessage", operation::RevealMessage{"m"}, R"({"RevealMessage":{"id":"m"}})"},
      {"InspectMessage", operation::InspectMessage{"m"}, R"({"InspectMessage":{"id":"m"}})"},
      {"Reply", operation::Reply{"m"}, R"({"Reply":{"id":"m"}})"},
      {"ReplyAll", operation::ReplyAll{"m"}, R"({"ReplyAll":{"id":"m"}})"},
      {"Forward", operation::Forward{"m"}, R"({"Forward":{"id":"m"}})"},
      {"RevealDraft", operation::RevealDraft{}, R"("RevealDraft")"},
      {"SaveAttachment", operation::SaveAttachment{"m", 0},
       R"({"SaveAttachment":{"message_id":"m","index":0}})"},
      {"SaveAttachment at the largest index", operation::SaveAttachment{"m", UINT64_MAX},
       R"({"SaveAttachment":{"message_id":"m","index":18446744073709551615}})"},
      {"PrepareCalendarInvitation", operation::PrepareCalendarInvitation{"a", "s", "b", "ics"},
       R"({"PrepareCalendarInvitation":{"to":"a","subject":"s","body":"b","calendar_ics":"ics"}})"},
  });
}

// A draft by itself writes the same text that appears inside SaveDraft, with null for the absent
// optionals and [] for no attachments.
TEST(DraftFormats, WriteTheirGoldenTextAndReadBack) {
  check_golden<DraftData>({
      {"every field", full_draft(), kFullDraftText},
      {"no HTML body, invitation or attachments",
       DraftData{"a", "b", "c", "s", "x", {}, {}, {}, {}, {}},
       R"({"to":"a","cc":"b","bcc":"c","subject":"s","body":"x","html_body":null,)"
       R"("calendar_ics":null,"attachments":[]})"},
  });
  // The size is written as a plain JSON number.
  check_golden<DraftAttachment>({
      {"attachment", DraftAttachment{"cid", "a.txt", "text/plain", 1024},
       R"({"content_id":"cid","filename":"a.txt","mime":"text/plain","size":1024})"},
  });
  // for_composer(true) writes "text" and for_composer(false) writes "html", so the argument
  // selects the plain composer.
  check_golden<mail::LocalPreferences>({
      {"text", mail::LocalPreferences::for_composer(true), R"({"compose_format":"text"})"},
      {"html", mail::LocalPreferences::for_composer(false), R"({"compose_format":"html"})"},
  });
}

// Inputs the reader accepts besides the written form; each one must give the listed value.
TEST(MailActionFormat, AcceptsTheLenientForms) {
  // A text that reads successfully, and the value it must give.
  struct Case {
    const char* name;
    const char* text;
    MailAction expected;
  };
  // Keys may come in any order, and undeclared keys are skipped even when they hold nested values.
  // A unit variant may be a bare string or name:null. Missing or null optionals take their empty
  // value. Variant content may also be an array of fields in declaration order: six draft values
  // are enough, the rest default, and an attachment inside that array may itself be a four-element
  // array. White space may surround the value.
  const Case cases[] = {
      {"keys in any order, undeclared key skipped",
       R"({"SetRead":{"read":true,"ids":[],"folder":"inbox"}})", action::SetRead{{}, true}},
      {"undeclared keys skipped at depth",
       R"({"SaveDraft":{"to":"a","cc":"","bcc":"","subject":"","body":"","x":{"y":[1]},)"
       R"("attachments":[{"content_id":"c","filename":"f","mime":"m/t","size":1,"z":null}]}})",
       action::SaveDraft{DraftData{"a", "", "", "", "", {}, {}, {{"c", "f", "m/t", 1}}, {}, {}}}},
      {"unit variant as a bare string", R"("DiscardDraft")", action::DiscardDraft{}},
      {"unit variant with null", R"({"DiscardDraft":null})", action::DiscardDraft{}},
      {"draft without optional fields",
       R"({"SaveDraft":{"to":"a","cc":"","bcc":"","subject":"","body":""}})",
       action::SaveDraft{DraftData{"a", "", "", "", "", {}, {}, {}, {}, {}}}},
      {"null optionals",
       R"({"SaveDraft":{"to":"a","cc":"","bcc":"","subject":"","body":"",)"
       R"("html_body":null,"calendar_ics":null}})",
       action::SaveDraft{DraftData{"a", "", "", "", "", {}, {}, {}, {}, {}}}},
      {"variant data as an array", R"({"Move":[["x"],"trash"]})", action::Move{{"x"}, "trash"}},
      {"draft as an array of six values", R"({"SaveDraft":["a","","","","",null]})",
       action::SaveDraft{DraftData{"a", "", "", "", "", {}, {}, {}, {}, {}}}},
      {"draft as an array of eight values",
       R"({"SaveDraft":["a","","","","","<p/>","ics",[["c","f","m/t",2]]]})",
       action::SaveDraft{
           DraftData{"a", "", "", "", "", "<p/>", "ics", {{"c", "f", "m/t", 2}}, {}, {}}}},
      {"white space around the value", " \n{\"Purge\":{\"ids\":[\"x\"]}}\t ", action::Purge{{"x"}}},
  };
  // ASSERT ends the whole test at the first unreadable case, so the later cases go unchecked until
  // it reads.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = from_text<MailAction>(c.text);
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(*got == c.expected);
  }
}

// Each refused text must fail, and its error must contain error_part.
TEST(Formats, RefuseWhatTheReadingRulesRefuse) {
  struct Case {
    const char* name;
    const char* text;
    const char* error_part;  // a piece of the error text that names the cause
  };
  // A variant's shape must match its kind. Variant names match case exactly. The enumeration
  // object has exactly one key. A duplicate key fails at any depth, even inside a value that would
  // be skipped. A wrong JSON type names the field. A draft array needs at least six values, and
  // five fails naming html_body. An array longer than the fields fails. attachments may not be
  // null, although html_body may. A negative size fails. Nothing may follow the value, and a bare
  // null is no action.
  const Case actions[] = {
      {"struct variant as a bare string", R"("SetRead")", "expected struct variant"},
      {"SaveDraft as a bare string", R"("SaveDraft")", "expected newtype variant"},
      {"unit variant with an object", R"({"DiscardDraft":{}})", "expected unit variant"},
      {"unknown variant", R"({"Delete":{"ids":[]}})", "unknown variant `Delete`"},
      {"variant name in another case", R"({"setread":{"ids":[],"read":true}})", "unknown variant"},
      {"two keys in the enumeration object", R"({"Purge":{"ids":[]},"Move":{}})", "exactly one"},
      {"missing required field", R"({"SetRead":{"ids":[]}})", "missing field `read`"},
      {"string for a boolean", R"({"SetRead":{"ids":[],"read":"true"}})", "`read`"},
      {"number for a string", R"({"DeleteFolder":{"id":7}})", "`id`"},
      {"duplicated key", R"({"DeleteFolder":{"id":"a","id":"b"}})", "duplicate field `id`"},
      {"duplicated key at depth",
       R"({"SaveDraft":{"to":"a","cc":"","bcc":"","subject":"","body":"",)"
       R"("attachments":[{"content_id":"c","filename":"f","mime":"m","size":1,"size":2}]}})",
       "duplicate field `size`"},
      {"duplicated key inside a skipped value", R"({"Purge":{"ids":[],"x":{"k":1,"k":2}}})",
       "duplicate field `k`"},
      {"draft as an array of five values", R"({"SaveDraft":["a","","","",""]})", "html_body"},
      {"too many array elements", R"({"DeleteFolder":["a","b"]})", "invalid length"},
      {"attachments null",
       R"({"SaveDraft":{"to":"a","cc":"","bcc":"","subject":"","body":"","attachments":null}})",
       "`attachments`"},
      {"attachment without size",
       R"({"SaveDraft":{"to":"a","cc":"","bcc":"","subject":"","body":"",)"
       R"("attachments":[{"content_id":"c","filename":"f","mime":"m"}]}})",
       "missing field `size`"},
      {"negative size",
       R"({"SaveDraft":["a","","","","",null,null,[{"content_id":"c","filename":"f","mime":"m","size":-1}]]})",
       "`size`"},
      {"trailing text", R"("DiscardDraft" x)", ""},
      {"second value", R"("DiscardDraft""DiscardDraft")", ""},
      {"null action", "null", ""},
  };
  // Cases with an empty error_part only require failure, because find("") returns 0 and never
  // npos.
  for (const auto& c : actions) {
    SCOPED_TRACE(c.name);
    auto got = from_text<MailAction>(c.text);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
  }
  // The index must be a JSON integer from 0 to 2^64 - 1. So -1, 1.0, 18446744073709551616 (one
  // past UINT64_MAX) and the string "0" are all refused naming `index`. A struct variant such as
  // Reply does not accept null.
  const Case operations[] = {
      {"index -1", R"({"SaveAttachment":{"message_id":"m","index":-1}})", "`index`"},
      {"index 1.0", R"({"SaveAttachment":{"message_id":"m","index":1.0}})", "`index`"},
      {"index 2^64", R"({"SaveAttachment":{"message_id":"m","index":18446744073709551616}})",
       "`index`"},
      {"index as a string", R"({"SaveAttachment":{"message_id":"m","index":"0"}})", "`index`"},
      {"missing index", R"({"SaveAttachment":{"message_id":"m"}})", "missing field `index`"},
      {"struct variant with null", R"({"Reply":null})", ""},
      {"bare string of a struct variant", R"("Reply")", "expected struct variant"},
      {"unknown bare string", R"("Archive")", "unknown variant `Archive`"},
  };
  for (const auto& c : operations) {
    SCOPED_TRACE(c.name);
    auto got = from_text<MailOperation>(c.text);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
  }
  // compose_format is required, so an empty object does not read as preferences.
  EXPECT_FALSE(from_text<mail::LocalPreferences>("{}"));
  // An attachment without size fails on its own too, not only inside a draft.
  EXPECT_FALSE(from_text<DraftAttachment>(R"({"content_id":"c","filename":"f","mime":"m"})"));
}

// Operations accept name:null for a unit variant, as actions do for DiscardDraft.
TEST(Formats, UnitVariantsOfOperationsAcceptNull) {
  auto got = from_text<MailOperation>(R"({"RevealDraft":null})");
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(std::holds_alternative<operation::RevealDraft>(*got));
}

// Gives true only when the text reads as preferences and compose_format is exactly "text". The
// comparison is case-sensitive, so "TEXT" gives false. Undeclared keys such as theme are skipped.
// Every text that fails to read gives false instead of an error: not JSON, empty, a missing field
// or a duplicate key.
TEST(LocalPreferences, OnlyExactlyTextSelectsThePlainComposer) {
  struct Case {
    const char* name;
    const char* file_text;
    bool plain;
  };
  const Case cases[] = {
      {"text", R"({"compose_format":"text"})", true},
      {"text among undeclared keys", R"({"theme":1,"compose_format":"text"})", true},
      {"html", R"({"compose_format":"html"})", false},
      {"upper case", R"({"compose_format":"TEXT"})", false},
      {"missing field", R"({})", false},
      {"not JSON", "compose_format=text", false},
      {"empty file", "", false},
      {"duplicated key", R"({"compose_format":"text","compose_format":"text"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mail::plain_compose_from_text(c.file_text), c.plain);
  }
}

}  // namespace
