// The operation table driven from outside: a headless scene run with a script of operation,
// resource and search calls, checked by the answers it writes, one JSON line per call.
#include <gtest/gtest.h>

#include <fstream>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "scenes/mail_launch_spec.hpp"
#include "support/temp_dir.hpp"
#include "ui/launch/run.hpp"
#include "ui/launch/script.hpp"

namespace {

using base::json::Value;

// One script call: `name` labels the trace, `line` is the script text, and `answer` is compared
// exactly unless empty, in which case the answer is checked by index after the run.
struct Call {
  const char* name;
  std::string line;
  std::string answer;  // the expected JSON line; empty: checked below
};

// Runs `scene` headless with the calls as its script; the answers, one per call.
std::vector<std::string> run_calls(const std::string& scene, const std::vector<Call>& calls) {
  // The script's first line, "results PATH", sends each call's JSON answer to that file; the
  // temporary directory outlives the reading below because it is destroyed only on return.
  test_support::TempDir dir;
  const auto script = dir.path() / "calls.script";
  const auto results = dir.path() / "answers.jsonl";
  std::string text = "results " + results.string() + "\n";
  for (const Call& c : calls) text += c.line + "\n";
  EXPECT_TRUE(base::write_file_atomically(script, text).has_value());
  // A non-zero exit fails the test, but the answers are still read so the count check can show how
  // far the run got.
  const int status =
      zelk_ui::launch::run(mail::scenes::mail_launch_spec(),
                           {"--scene", scene, "--headless", "--script", script.string()});
  EXPECT_EQ(status, 0);
  std::vector<std::string> out;
  std::ifstream in(results);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(OperationScript, TheOperationTableFromOutside) {
  // One invitation payload used twice; the ICS text carries its CRLF line ends as JSON escapes
  // inside the raw string.
  const std::string invitation =
      R"({"PrepareCalendarInvitation":{"to":"bob@example.test","subject":"Planning","body":"See you",)"
      R"("calendar_ics":"BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:m-1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"}})";
  // Order matters: the second invitation depends on the draft the first one prepared, and the
  // blank answers at indexes 2, 20, 21 and 22 are checked by position below. Access levels appear
  // as digits and as "mutable" and "portal".
  const std::vector<Call> calls = {
      {"level 0 admits nothing", R"(operation admit 0 mail.operation "ComposeNew")",
       R"({"admit":{"handled":false}})"},
      {"another payload kind", R"(operation admit mutable mail.action "ComposeNew")",
       R"({"admit":{"handled":false}})"},
      {"an undecodable payload", R"(operation admit 2 mail.operation {"Nope":1})", ""},
      {"a save on the admission path",
       R"(operation admit 1 mail.operation {"SaveAttachment":{"message_id":"x","index":0}})",
       R"({"admit":{"failed":"Save attachment must use the admitted portal operation path"}})"},
      {"a refresh without an engine",
       R"(operation admit portal mail.operation "RefreshCurrentFolder")",
       R"({"admit":{"failed":"no connected mail account is available"}})"},
      {"a role folder", R"(operation admit 2 mail.operation {"RevealFolder":{"folder":"archive"}})",
       R"({"admit":{"handled":true}})"},
      {"an unknown folder", R"(operation admit 2 mail.operation {"RevealFolder":{"folder":"x"}})",
       R"({"admit":{"failed":"folder no longer exists"}})"},
      {"opening a message is for resolve",
       R"(operation admit 2 mail.operation {"RevealMessage":{"id":"x"}})",
       R"({"admit":{"failed":"Open message must use the admitted mutable operation path"}})"},
      {"inspecting a non-UUID", R"(operation admit 2 mail.operation {"InspectMessage":{"id":"x"}})",
       R"({"admit":{"failed":"invalid message id"}})"},
      {"a start on the mutable path",
       R"(operation start 5 2 mail.operation "RefreshCurrentFolder")",
       R"({"start":"not_handled"})"},
      {"a refresh with nothing to send",
       R"(operation start 5 1 mail.operation "RefreshCurrentFolder")",
       R"({"start":{"failed":"mail refresh could not be queued"}})"},
      {"compose is not a ticketed operation", R"(operation start 6 1 mail.operation "ComposeNew")",
       R"({"start":"not_handled"})"},
      {"a save of a message that is not loaded",
       R"(operation start 7 1 mail.operation {"SaveAttachment":{"message_id":"00000000-0000-4000-8000-000000000000","index":0}})",
       R"({"start":{"failed":"attachment is no longer loaded"}})"},
      {"opening a non-UUID", R"(operation resolve 8 2 mail.operation {"RevealMessage":{"id":"x"}})",
       R"({"resolve":{"failed":"invalid message id"}})"},
      {"an invitation without an at sign",
       R"(operation resolve 9 1 mail.operation {"PrepareCalendarInvitation":{"to":"bob","subject":"x","body":"","calendar_ics":""}})",
       R"({"resolve":{"failed":"invitation recipient is invalid"}})"},
      {"an invitation", "operation resolve 10 1 mail.operation " + invitation,
       R"({"resolve":{"done":["mail.draft"]}})"},
      {"the same invitation over the draft it made",
       "operation resolve 11 1 mail.operation " + invitation,
       R"({"resolve":{"failed":"invitation not prepared: an unsent draft is open; send or discard it first"}})"},
      {"a ticket nobody holds", "operation take 12", R"({"take":null})"},
      {"cancelling a ticket nobody holds", "operation take 12 cancel", R"({"take":null})"},
      {"an id that names nothing", "resource mail.nothing", R"({"resource":null})"},
      {"the prepared draft", "resource mail.draft:current", ""},
      {"the whole tree", "resources", ""},
      {"a search", "search build failed", ""},
  };
  // One answer per call is required, since the checks pair answers with calls by index.
  const auto answers = run_calls("wide", calls);
  ASSERT_EQ(answers.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name);
    if (!calls[i].answer.empty()) {
      EXPECT_EQ(answers[i], calls[i].answer);
    }
  }
  // Index 2, the undecodable payload, must fail to admit; 20 must resolve to a draft resource; 21
  // must be a tree with only the root; 22 must find the "wide" scene's build failure message
  // first.
  const auto answer = [&](std::size_t i) { return base::json::parse(answers[i]).value(); };
  EXPECT_TRUE(answer(2)["admit"].contains("failed"));
  EXPECT_EQ(answer(20)["resource"]["kind"], "mail.draft");
  const Value tree = answer(21)["resources"];
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["id"], "mail.mailbox");
  const Value hits = answer(22)["search"];
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0]["title"], "Build #4821 failed on main");
}

TEST(OperationScript, BadCallsNameTheirLine) {
  struct Case {
    const char* name;
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"no verb", "operation", "line 1: operation needs a verb"},
      {"an unknown verb", "operation frob 1", "line 1: unknown operation verb frob"},
      {"an unknown level", "operation admit 3 mail.operation x", "line 1: unknown access level 3"},
      {"a ticket that is not a number", "operation take soon", "line 1: bad ticket: soon"},
      {"an unknown flag", "operation take 1 later", "line 1: unknown flag later"},
      {"a start without its kind", "operation start 1 1",
       "line 1: operation start needs its arguments"},
      {"a resource without an id", "resource", "line 1: resource needs 1 argument(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = zelk_ui::launch::parse_script(c.line);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.error);
  }
  // The payload is the rest of the line, spaces and all.
  const auto parsed =
      zelk_ui::launch::parse_script("operation admit 2 mail.operation  {\"A\": \"b c\"} ");
  ASSERT_TRUE(parsed.has_value());
  const auto& query = std::get<zelk_ui::launch::ScriptQuery>(parsed->at(0)).query;
  EXPECT_EQ(std::get<zelk_ui::launch::QueryAdmit>(query).payload, " {\"A\": \"b c\"} ");
}

}  // namespace
