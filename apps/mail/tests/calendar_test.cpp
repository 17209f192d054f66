/*
 * Checks the calendar invitation gate and the iCalendar content-line parser with table-driven
 * cases. is_bounded_invitation must accept only text that ends every line with CR LF, fits in
 * kMaxInvitationBytes, and holds exactly one VCALENDAR whose top-level METHOD is REQUEST and whose
 * top-level VEVENTs share one non-blank UID. The later tests cover parse_content_line splitting a
 * line into group, name, parameters and value, decode_param_value's caret escapes, and
 * parse_content_lines unfolding continuation lines before parsing. Most inputs are made by editing
 * one accepted text, so each case differs from a passing one in a single point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/content_line.hpp"
#include "calendar/invitation.hpp"

namespace {

using mail::calendar::ContentLine;
using mail::calendar::ContentLineParam;
using mail::calendar::is_bounded_invitation;

// Joins lines with CR LF, each line ended.
std::string ics(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// The smallest text the gate accepts; most cases below derive from it so each differs from an
// accepted text in one point.
const std::string kMinimal = ics({"BEGIN:VCALENDAR", "METHOD:REQUEST", "BEGIN:VEVENT",
                                  "UID:event-1@example.org", "END:VEVENT", "END:VCALENDAR"});

// Searching resumes after the inserted text, so a replacement containing the searched text, such
// as "BEGIN:VEVENT\r\n" becoming "BEGIN:VEVENT\r\n\r\n", is not matched again and the loop ends.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Invitation, AcceptsAndRefusesTheBoundaryCases) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  std::string at_limit = kMinimal;
  // The pad line costs "X-PAD:" (6) plus the pad plus CR LF (2), so a pad of the limit minus
  // kMinimal.size() minus 8 makes the text exactly kMaxInvitationBytes long; it goes before
  // END:VCALENDAR so the structure stays valid.
  at_limit.insert(
      at_limit.size() - std::string_view("END:VCALENDAR\r\n").size(),
      ics({"X-PAD:" +
           std::string(mail::calendar::kMaxInvitationBytes - kMinimal.size() - 8, 'p')}));
  std::string over_limit = at_limit;
  // One more letter right after "X-PAD:" makes the text one byte over the limit with nothing else
  // changed.
  over_limit.insert(over_limit.find("X-PAD:") + 6, "p");
  std::string with_nul = kMinimal;
  with_nul.insert(with_nul.find("event-1"), 1, '\0');

  // Accepted rows show METHOD names match regardless of case with the value trimmed, the last
  // top-level METHOD wins, UIDs compare after trimming (" a " equals "a"), and folding is undone
  // before any check, even inside a property name. Refused rows show BEGIN and END must pair by
  // name and a VEVENT nested inside another component does not count.
  const Case cases[] = {
      {"minimal request", kMinimal, true},
      {"LF line endings", replace_all(kMinimal, "\r\n", "\n"), false},
      {"no final CR LF", kMinimal.substr(0, kMinimal.size() - 2), false},
      {"only the final line feed missing", kMinimal.substr(0, kMinimal.size() - 1), false},
      {"bare LF inside a line", replace_all(kMinimal, "UID:event-1", "UID:event\n-1"), false},
      {"bare CR inside a line", replace_all(kMinimal, "UID:event-1", "UID:event\r-1"), false},
      {"empty line", replace_all(kMinimal, "BEGIN:VEVENT\r\n", "BEGIN:VEVENT\r\n\r\n"), false},
      {"empty text", "", false},
      {"only CR LF", "\r\n", false},
      {"METHOD:PUBLISH", replace_all(kMinimal, "REQUEST", "PUBLISH"), false},
      {"missing METHOD", replace_all(kMinimal, "METHOD:REQUEST\r\n", ""), false},
      {"METHOD only inside the VEVENT",
       ics({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "METHOD:REQUEST", "UID:x", "END:VEVENT",
            "END:VCALENDAR"}),
       false},
      {"lower-case METHOD with spaces around REQUEST",
       replace_all(kMinimal, "METHOD:REQUEST", "method: request "), true},
      {"later METHOD replaces the earlier",
       replace_all(kMinimal, "METHOD:REQUEST\r\n", "METHOD:REQUEST\r\nMETHOD:CANCEL\r\n"), false},
      {"VEVENT without UID", replace_all(kMinimal, "UID:event-1@example.org\r\n", ""), false},
      {"UID of only spaces", replace_all(kMinimal, "UID:event-1@example.org", "UID:   "), false},
      {"two VEVENTs with the same UID",
       ics({"BEGIN:VCALENDAR", "METHOD:REQUEST", "BEGIN:VEVENT", "UID:a", "END:VEVENT",
            "BEGIN:VEVENT", "UID: a ", "RECURRENCE-ID:20260101T100000Z", "END:VEVENT",
            "END:VCALENDAR"}),
       true},
      {"two VEVENTs with different UIDs",
       ics({"BEGIN:VCALENDAR", "METHOD:REQUEST", "BEGIN:VEVENT", "UID:a", "END:VEVENT",
            "BEGIN:VEVENT", "UID:b", "END:VEVENT", "END:VCALENDAR"}),
       false},
      {"second VEVENT without UID after one with",
       ics({"BEGIN:VCALENDAR", "METHOD:REQUEST", "BEGIN:VEVENT", "UID:a", "END:VEVENT",
            "BEGIN:VEVENT", "END:VEVENT", "END:VCALENDAR"}),
       false},
      {"no VEVENT", ics({"BEGIN:VCALENDAR", "METHOD:REQUEST", "END:VCALENDAR"}), false},
      {"only a nested VEVENT",
       ics({"BEGIN:VCALENDAR", "METHOD:REQUEST", "BEGIN:VTODO", "BEGIN:VEVENT", "END:VEVENT",
            "END:VTODO", "END:VCALENDAR"}),
       false},
      {"folded DESCRIPTION",
       replace_all(kMinimal, "END:VEVENT",
                   "DESCRIPTION:first part\r\n  and\r\n\tmore\r\nEND:VEVENT"),
       true},
      {"folded UID line", replace_all(kMinimal, "UID:event-1", "UI\r\n D:event-1"), true},
      {"starts with a continuation line", " X:y\r\n" + kMinimal, false},
      {"two top-level VCALENDARs", kMinimal + kMinimal, false},
      {"property before BEGIN:VCALENDAR", "PRODID:x\r\n" + kMinimal, false},
      {"property after END:VCALENDAR", kMinimal + "PRODID:x\r\n", false},
      {"METHOD before the calendar", "METHOD:REQUEST\r\n" + kMinimal, false},
      {"END:VEVENT closing a VALARM",
       replace_all(kMinimal, "END:VEVENT", "BEGIN:VALARM\r\nEND:VEVENT\r\nEND:VEVENT"), false},
      {"VALARM and VTIMEZONE accepted",
       replace_all(kMinimal, "END:VEVENT",
                   "BEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                   "BEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\nEND:VTIMEZONE"),
       true},
      {"first component not VCALENDAR", replace_all(kMinimal, "VCALENDAR", "VCARD"), false},
      {"unclosed calendar", kMinimal.substr(0, kMinimal.find("END:VCALENDAR")), false},
      {"END with nothing open", kMinimal + "END:VCALENDAR\r\n", false},
      {"BEGIN with an empty value", replace_all(kMinimal, "BEGIN:VEVENT", "BEGIN: "), false},
      {"grouped property names", replace_all(kMinimal, "UID:", "item1.UID:"), true},
      {"line without a colon", replace_all(kMinimal, "UID:event-1@example.org", "UID"), false},
      {"quoted parameter without closing quote",
       replace_all(kMinimal, "END:VEVENT", "ATTENDEE;CN=\"Ann:mailto:a@example.org\r\nEND:VEVENT"),
       false},
      {"text at the limit", at_limit, true},
      {"262,145 bytes", over_limit, false},
      {"NUL byte", with_nul, false},
      {"invalid UTF-8", replace_all(kMinimal, "event-1", "event\xff"), false},
  };
  // These asserts prove the padding arithmetic, so the two limit rows test exactly the boundary
  // and one byte past it.
  ASSERT_EQ(at_limit.size(), mail::calendar::kMaxInvitationBytes);
  ASSERT_EQ(over_limit.size(), mail::calendar::kMaxInvitationBytes + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_bounded_invitation(c.text), c.accepted);
  }
}

// Names are trimmed and upper-cased while values stay verbatim, spaces and backslash escapes
// included; the group is everything before the last dot. Parameter names are upper-cased but their
// values keep case; quoted values may hold commas, semicolons and colons, empty parameter names
// are dropped, and any broken structure yields nullopt.
TEST(ContentLine, ParsesNamesParametersAndValues) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<ContentLine> expected;
  };
  using P = ContentLineParam;
  const Case cases[] = {
      {"plain", "SUMMARY:Lunch", ContentLine{{}, "SUMMARY", {}, "Lunch"}},
      {"value unchanged", "summary: a\\, b ", ContentLine{{}, "SUMMARY", {}, " a\\, b "}},
      {"value keeps colons and semicolons", "URL:http://x;y:z",
       ContentLine{{}, "URL", {}, "http://x;y:z"}},
      {"group and trimmed name", " item1.Tel :1", ContentLine{"item1", "TEL", {}, "1"}},
      {"empty group", ".X:1", ContentLine{"", "X", {}, "1"}},
      {"last dot splits", "a.b.c:1", ContentLine{"a.b", "C", {}, "1"}},
      {"parameters with values",
       "ATTENDEE;role=REQ-PARTICIPANT;CN=\"Doe, Jane; Dr.\":mailto:j@example.org",
       ContentLine{{},
                   "ATTENDEE",
                   {P{"ROLE", {"REQ-PARTICIPANT"}}, P{"CN", {"Doe, Jane; Dr."}}},
                   "mailto:j@example.org"}},
      {"several values", "X;MEMBER=\"a\",b,\"c\":v",
       ContentLine{{}, "X", {P{"MEMBER", {"a", "b", "c"}}}, "v"}},
      {"empty value", "X;A=:v", ContentLine{{}, "X", {P{"A", {""}}}, "v"}},
      {"parameter without =", "X;FLAG;B=1:v",
       ContentLine{{}, "X", {P{"FLAG", {}}, P{"B", {"1"}}}, "v"}},
      {"parameter name trimmed", "X; a =1:v", ContentLine{{}, "X", {P{"A", {"1"}}}, "v"}},
      {"empty parameter name dropped", "X;=1;:v", ContentLine{{}, "X", {}, "v"}},
      {"unquoted value holding a quote", "X;A=a\"b:v",
       ContentLine{{}, "X", {P{"A", {"a\"b"}}}, "v"}},
      {"caret n decoded in a quoted value", "X;CN=\"a^nb\":v",
       ContentLine{{}, "X", {P{"CN", {"a\nb"}}}, "v"}},
      {"no colon or semicolon", "SUMMARY", std::nullopt},
      {"empty name", " :v", std::nullopt},
      {"empty name after group", "a.:v", std::nullopt},
      {"semicolon at the end", "X;", std::nullopt},
      {"parameter name runs to the end", "X;A", std::nullopt},
      {"unquoted value runs to the end", "X;A=b", std::nullopt},
      {"quoted value without closing quote", "X;A=\"b:v", std::nullopt},
      {"text after a closing quote", "X;A=\"b\"c:v", std::nullopt},
      {"end of line after a quoted value", "X;A=\"b\"", std::nullopt},
      {"empty line", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mail::calendar::parse_content_line(c.line), c.expected);
  }
}

// Escapes are read left to right: "^^^n" gives "^" from the first pair and a newline from "^n". A
// caret before any other character, or at the end, is kept as is.
TEST(ContentLine, DecodesParameterValues) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"lower-case n", "a^nb", "a\nb"},
      {"upper-case N", "a^Nb", "a\nb"},
      {"two carets", "a^^b", "a^b"},
      {"caret apostrophe", "^'q^'", "\"q\""},
      {"other character kept", "^x^", "^x^"},
      {"caret before a caret pair", "^^^n", "^\n"},
      {"plain", "plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mail::calendar::decode_param_value(c.input), c.expected);
  }
}

// Each CR LF followed by a space or tab is removed together with that one whitespace character, so
// "\r\n  d" leaves " d" and the joined value is "abc d".
TEST(ContentLine, UnfoldsBeforeParsing) {
  auto lines = mail::calendar::parse_content_lines("DESCRIPTION:a\r\n b\r\n\tc\r\n  d\r\nX:1\r\n");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].value, "abc d");
  EXPECT_EQ((*lines)[1].name, "X");
}

}  // namespace
