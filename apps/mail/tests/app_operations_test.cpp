// Interface operations on the window: which access level admits, starts or resolves each one,
// the ticketed refresh and attachment save with their completions, and the invitation draft.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/operations_checks.hpp"
#include "app_fixture.hpp"
#include "base/atomic_file.hpp"
#include "doc/draft_store.hpp"
#include "doc/message_flags.hpp"
#include "formats/mail_operation.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"
#include "ui/launch/picker_answers.hpp"
#include "ui/services/scripted_picker.hpp"

namespace {

using app_fixture::make_app;
using mail::CommandKind;
using mail::EngineEvent;
using mail::MailOperation;
using state_fixture::id;
using state_fixture::Msg;
using zelk_ui::AccessLevel;
using zelk_ui::AdmitResult;
using zelk_ui::OperationFailed;
using zelk_ui::StartResult;
namespace op = mail::operation;

// Address of the one account that state_of builds. RevealAccount with this address is handled
// while any other address fails, and the Synced event in the refresh test names it as the account.
constexpr const char* kMe = "me@example.test";
// The only kind the window reports, as the first test checks. Admit and start answer "not handled"
// when given any other kind, such as "mail.action" or "other".
constexpr std::string_view kKind = "mail.operation";

// A minimal METHOD:REQUEST calendar with CRLF line ends. The invitation tests expect it to pass
// the VCALENDAR check and to be stored byte for byte as calendar_ics, while the bare
// "BEGIN:VCALENDAR" is rejected.
const std::string kInvitation =
    "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:meet-1\r\n"
    "SUMMARY:Planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Serializes an operation to the JSON text that admit, start and resolve decode. The
// undecodable-payload test passes hand-written text instead, to reach the decoder's failure.
std::string payload(const MailOperation& operation) {
  return base::json::to_text(operation);
}

// Flattens the admission variant into one string so table rows can compare text. A failure becomes
// "failed: " followed by its message, and the bool alternative becomes "handled" or "not handled".
std::string text_of(const AdmitResult& r) {
  if (const auto* f = std::get_if<OperationFailed>(&r)) return "failed: " + f->message;
  return std::get<bool>(r) ? "handled" : "not handled";
}

// Maps each of the four start or resolve outcomes to a string. The final branch takes the
// alternative that carries changed_kinds and appends every kind after a space. So a resolve that
// stores a draft reads "done mail.draft", and one that changes no kind reads just "done".
std::string text_of(const StartResult& r) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, zelk_ui::OperationNotHandled>) {
          return "not handled";
        } else if constexpr (std::is_same_v<V, OperationFailed>) {
          return "failed: " + v.message;
        } else if constexpr (std::is_same_v<V, zelk_ui::OperationPending>) {
          return "pending";
        } else {
          std::string out = "done";
          for (const auto& k : v.changed_kinds) out += " " + k;
          return out;
        }
      },
      r);
}

// Builds message n with Msg{n, 100} and one downloaded text attachment whose size equals its
// content length. The save test upserts it so that attachment index 0 of message 1 is loaded and
// holds "hello".
mail::MailMessage with_attachment(std::uint8_t n, std::string content) {
  mail::MailMessage m = Msg{n, 100}.build();
  mail::MailAttachment a;
  a.filename = "notes.txt";
  a.mime = "text/plain";
  a.size = content.size();
  a.content = std::move(content);
  // The save test expects the chosen file to end up holding exactly this content.
  a.downloaded = true;
  m.attachments.push_back(std::move(a));
  return m;
}

// Lets the first frame send its connect and refresh and the engine finish both.
void settle(app_fixture::App& a) {
  // The first frame sends the connect and the inbox refresh. Without this, a later start_operation
  // finds them in flight and fails as "already running".
  a.frame();
  // Each Finished echoes the command's own request id and kind, which is how the window matches an
  // answer to what it sent.
  for (const mail::EngineCommand& c : a.sent())
    a.answer(EngineEvent::Finished{c.request(), c.kind()});
  // The events are only taken in on a frame, so a second frame is needed before the busy check can
  // see the engine idle.
  a.frame();
  ASSERT_FALSE(a->engine_busy());
}

// Members are built in declaration order, so root exists before env reads its path. They are
// destroyed in reverse order, so the variable is restored before the directory goes away. Every
// test gets its own config root.
class OperationsTest : public ::testing::Test {
 protected:
  test_support::TempDir root;
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
};

TEST_F(OperationsTest, OnlyTheMailOperationKindIsAccepted) {
  auto a = make_app(state_fixture::state_of({}, kMe), false);
  // The list holds exactly one kind, so a portal or the toolkit has nothing else to route here.
  EXPECT_EQ(a->operation_kinds(), std::vector<std::string>{"mail.operation"});
}

// Admission, by access level and operation, over a window with one account and message 1.
TEST_F(OperationsTest, AdmissionTable) {
  // One admission row: access level, operation kind, raw payload bytes, whether make_app gets an
  // engine, and the expected text.
  struct Case {
    const char* name;
    AccessLevel level;
    std::string kind;
    std::string bytes;
    bool engine;
    std::string expected;
  };
  // Message 1 is in the state built for every row and message 9 is not. A well-formed but absent
  // id therefore gives "no longer loaded", while text that is not a UUID gives "invalid message
  // id".
  const std::string loaded = id(1).to_string();
  const std::string unknown = id(9).to_string();
  // On the portal level only a refresh is admitted, and it fails without an engine. Mutable admits
  // compose, folder, account, inspect, reply and draft reveals. SaveAttachment and RevealMessage
  // fail, naming the start and resolve paths. Folder names match role names exactly: "archive" is
  // handled and "Archive" fails.
  const Case cases[] = {
      {"another kind is not ours", AccessLevel::Mutable, "mail.action", "\"ComposeNew\"", true,
       "not handled"},
      {"level 0 admits nothing", AccessLevel::None, std::string(kKind), payload(op::ComposeNew{}),
       true, "not handled"},
      {"save attachment on the portal path", AccessLevel::Portal, std::string(kKind),
       payload(op::SaveAttachment{loaded, 0}), true,
       "failed: Save attachment must use the admitted portal operation path"},
      {"refresh without an engine", AccessLevel::Portal, std::string(kKind),
       payload(op::RefreshCurrentFolder{}), false,
       "failed: no connected mail account is available"},
      {"refresh with an engine", AccessLevel::Portal, std::string(kKind),
       payload(op::RefreshCurrentFolder{}), true, "handled"},
      {"compose on the portal path", AccessLevel::Portal, std::string(kKind),
       payload(op::ComposeNew{}), true, "not handled"},
      {"compose", AccessLevel::Mutable, std::string(kKind), payload(op::ComposeNew{}), true,
       "handled"},
      {"refresh on the mutable path", AccessLevel::Mutable, std::string(kKind),
       payload(op::RefreshCurrentFolder{}), true, "not handled"},
      {"invitation on the mutable path", AccessLevel::Mutable, std::string(kKind),
       payload(op::PrepareCalendarInvitation{"a@b.test", "Hi", "", kInvitation}), true,
       "not handled"},
      {"a role folder", AccessLevel::Mutable, std::string(kKind),
       payload(op::RevealFolder{"archive"}), true, "handled"},
      {"an unknown folder", AccessLevel::Mutable, std::string(kKind),
       payload(op::RevealFolder{"Archive"}), true, "failed: folder no longer exists"},
      {"an unknown account", AccessLevel::Mutable, std::string(kKind),
       payload(op::RevealAccount{"nobody@example.test"}), true, "failed: account no longer exists"},
      {"the account", AccessLevel::Mutable, std::string(kKind), payload(op::RevealAccount{kMe}),
       true, "handled"},
      {"opening a message is for resolve", AccessLevel::Mutable, std::string(kKind),
       payload(op::RevealMessage{loaded}), true,
       "failed: Open message must use the admitted mutable operation path"},
      {"inspect a non-UUID", AccessLevel::Mutable, std::string(kKind),
       payload(op::InspectMessage{"not-a-uuid"}), true, "failed: invalid message id"},
      {"inspect an unloaded message", AccessLevel::Mutable, std::string(kKind),
       payload(op::InspectMessage{unknown}), true, "failed: message is no longer loaded"},
      {"inspect", AccessLevel::Mutable, std::string(kKind), payload(op::InspectMessage{loaded}),
       true, "handled"},
      {"reply to an unloaded message", AccessLevel::Mutable, std::string(kKind),
       payload(op::Reply{unknown}), true, "failed: message is no longer loaded"},
      {"forward a non-UUID", AccessLevel::Mutable, std::string(kKind), payload(op::Forward{"x"}),
       true, "failed: invalid message id"},
      {"reply all", AccessLevel::Mutable, std::string(kKind), payload(op::ReplyAll{loaded}), true,
       "handled"},
      {"the draft", AccessLevel::Mutable, std::string(kKind), payload(op::RevealDraft{}), true,
       "handled"},
  };
  // Each row gets a new app, so a row that changes the folder, opens the composer or starts a
  // refresh cannot affect the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make_app(state_fixture::state_of({{1, 100}}, kMe), c.engine);
    EXPECT_EQ(text_of(a->admit_operation(c.level, c.kind, c.bytes, a.doc)), c.expected);
  }
}

// The Reply object lacks its message id, "[" is cut-off JSON, and "NoSuchOperation" names no
// variant. Each fails on every path tried, and only the non-emptiness of the decoder's message is
// pinned.
TEST_F(OperationsTest, AnUndecodablePayloadFailsWithTheDecodersMessage) {
  auto a = make_app(state_fixture::state_of({}, kMe));
  for (const AccessLevel level : {AccessLevel::Portal, AccessLevel::Mutable}) {
    const auto admitted = a->admit_operation(level, kKind, "{\"Reply\":{}}", a.doc);
    ASSERT_TRUE(std::holds_alternative<OperationFailed>(admitted));
    EXPECT_FALSE(std::get<OperationFailed>(admitted).message.empty());
    EXPECT_TRUE(std::holds_alternative<OperationFailed>(
        a->resolve_operation_message(1, level, kKind, "[", a.doc)));
  }
  EXPECT_TRUE(std::holds_alternative<OperationFailed>(
      a->start_operation(1, AccessLevel::Portal, kKind, "\"NoSuchOperation\"", a.doc)));
}

TEST_F(OperationsTest, AdmittedRefreshWithNothingToSendFailsInsteadOfClaimingToRun) {
  // An engine but no account: no command can go out.
  auto a = make_app(state_fixture::state_of({}, ""));
  // Unlike the engineless row in the admission table, an engine exists here. The failure comes
  // from the refresh not being queued, and the next check shows no command went out.
  EXPECT_EQ(text_of(a->admit_operation(AccessLevel::Portal, kKind,
                                       payload(op::RefreshCurrentFolder{}), a.doc)),
            "failed: mail refresh could not be queued");
  EXPECT_TRUE(a.sent().empty());
}

// Mutable admissions change the state at once. The state is read right after admit, with no frame
// in between.
TEST_F(OperationsTest, MutableOperationsChangeTheWindowState) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe));
  ASSERT_EQ(
      a->admit_operation(AccessLevel::Mutable, kKind, payload(op::RevealFolder{"sent"}), a.doc),
      AdmitResult{true});
  EXPECT_EQ(a->state().read([](const mail::MailState& s) { return s.folder; }),
            mail::FolderRole::Sent);

  ASSERT_EQ(a->admit_operation(AccessLevel::Mutable, kKind,
                               payload(op::InspectMessage{id(1).to_string()}), a.doc),
            AdmitResult{true});
  // Inspecting previews message 1 but leaves it unread, and the status says so. Opening it through
  // resolve is the path that marks it read.
  a->state().read([](const mail::MailState& s) {
    EXPECT_EQ(s.previewing, id(1));
    EXPECT_FALSE(s.store().get(id(1))->read);
    EXPECT_EQ(s.status, "Previewing without changing this message’s read state");
  });
}

// Two accounts, with the window left in Trash and no engine. Revealing the second account must
// switch the current account and also move the folder back to Inbox.
TEST_F(OperationsTest, RevealAccountMakesTheAccountCurrentAndOpensItsInbox) {
  mail::AccountList accounts = state_fixture::accounts_for(kMe);
  accounts.entries.push_back(mail::AccountEntry::make(state_fixture::account("two@example.test")));
  mail::MailState state(std::move(accounts), nullptr);
  state.folder = mail::FolderRole::Trash;
  auto a = make_app(std::move(state), false);
  ASSERT_EQ(a->admit_operation(AccessLevel::Mutable, kKind,
                               payload(op::RevealAccount{"two@example.test"}), a.doc),
            AdmitResult{true});
  a->state().read([](const mail::MailState& s) {
    EXPECT_EQ(s.current_account().email, "two@example.test");
    EXPECT_EQ(s.folder, mail::FolderRole::Inbox);
  });
}

// Starting is the ticketed path. Mutable level, a foreign kind and a non-portal operation like
// compose all answer "not handled". A save first checks that the id parses, then that the
// attachment is loaded, and no command reaches the engine in either case.
TEST_F(OperationsTest, StartAnswersOnlyThePortalPathOfTheMailKind) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe));
  const std::string refresh = payload(op::RefreshCurrentFolder{});
  EXPECT_EQ(text_of(a->start_operation(1, AccessLevel::Mutable, kKind, refresh, a.doc)),
            "not handled");
  EXPECT_EQ(text_of(a->start_operation(1, AccessLevel::Portal, "other", refresh, a.doc)),
            "not handled");
  EXPECT_EQ(
      text_of(a->start_operation(1, AccessLevel::Portal, kKind, payload(op::ComposeNew{}), a.doc)),
      "not handled");
  EXPECT_EQ(text_of(a->start_operation(1, AccessLevel::Portal, kKind,
                                       payload(op::SaveAttachment{"nope", 0}), a.doc)),
            "failed: invalid message id");
  EXPECT_EQ(text_of(a->start_operation(1, AccessLevel::Portal, kKind,
                                       payload(op::SaveAttachment{id(1).to_string(), 0}), a.doc)),
            "failed: attachment is no longer loaded");
  EXPECT_TRUE(a.sent().empty());
}

TEST_F(OperationsTest, ATicketedRefreshCompletesWhenItsMessagesArrive) {
  auto a = make_app(state_fixture::state_of({}, kMe));
  // Settling first clears the first frame's requests, which would otherwise make this start fail.
  settle(a);
  const std::string refresh = payload(op::RefreshCurrentFolder{});
  ASSERT_EQ(text_of(a->start_operation(7, AccessLevel::Portal, kKind, refresh, a.doc)), "pending");
  const auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].kind(), CommandKind::Refresh);
  // The refresh command's request id is the key that ties the later engine events to ticket 7.
  const base::Uuid key = sent[0].request();

  // Only one ticketed operation runs at a time, so ticket 8 fails outright and never gets a
  // completion.
  EXPECT_EQ(text_of(a->start_operation(8, AccessLevel::Portal, kKind, refresh, a.doc)),
            "failed: a mail operation is already running");
  // Nothing has answered yet, so taking with false yields nothing and ticket 7 stays pending.
  EXPECT_EQ(a->take_portal_completion(7, false), std::nullopt);

  a.answer(EngineEvent::Synced{mail::FolderRole::Inbox, key, kMe, {}});
  a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
  a.frame();
  EXPECT_EQ(a->take_portal_completion(8, false), std::nullopt);
  // Once the keyed Synced and Finished events are handled on a frame, ticket 7 completes with no
  // changed kinds.
  EXPECT_EQ(a->take_portal_completion(7, false),
            zelk_ui::OperationCompletion(zelk_ui::CompletionDone{7, {}}));
  // A completion can be taken once; the second take returns nothing.
  EXPECT_EQ(a->take_portal_completion(7, false), std::nullopt);
  // Taken: the next refresh may run.
  EXPECT_EQ(text_of(a->start_operation(9, AccessLevel::Portal, kKind, refresh, a.doc)), "pending");
}

TEST_F(OperationsTest, ARefreshFailsWithItsTextOrWhenTheEngineIsGone) {
  {
    auto a = make_app(state_fixture::state_of({}, kMe));
    a.frame();  // the first frame's requests are still in flight
    EXPECT_EQ(text_of(a->start_operation(2, AccessLevel::Portal, kKind,
                                         payload(op::RefreshCurrentFolder{}), a.doc)),
              "failed: a mail operation is already running");
  }
  {
    auto a = make_app(state_fixture::state_of({}, kMe));
    // No frame has run, so nothing is in flight. This start sends the only command, which the next
    // line reads as the key.
    ASSERT_EQ(text_of(a->start_operation(3, AccessLevel::Portal, kKind,
                                         payload(op::RefreshCurrentFolder{}), a.doc)),
              "pending");
    const base::Uuid key = a.sent().at(0).request();
    // The Failed event carries a stage and a text, and the completion joins them as "fetch:
    // mailbox vanished" under the code mail.refresh_failed.
    a.answer(EngineEvent::Failed{CommandKind::Refresh, key, "fetch", "mailbox vanished"});
    a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
    a.frame();
    EXPECT_EQ(a->take_portal_completion(3, false),
              zelk_ui::OperationCompletion(
                  zelk_ui::CompletionFailed{3, "mail.refresh_failed", "fetch: mailbox vanished"}));
  }
  {
    auto a = make_app(state_fixture::state_of({}, kMe));
    ASSERT_EQ(text_of(a->start_operation(4, AccessLevel::Portal, kKind,
                                         payload(op::RefreshCurrentFolder{}), a.doc)),
              "pending");
    a.engine->events.reset();  // the engine thread ends without a word
    a.frame();
    EXPECT_EQ(a->take_portal_completion(4, false),
              zelk_ui::OperationCompletion(zelk_ui::CompletionFailed{
                  4, "mail.refresh_failed", "Mail worker is unavailable"}));
  }
  {
    // An empty account address means no account, so start fails synchronously and never reaches
    // pending.
    auto a = make_app(state_fixture::state_of({}, ""));
    EXPECT_EQ(text_of(a->start_operation(5, AccessLevel::Portal, kKind,
                                         payload(op::RefreshCurrentFolder{}), a.doc)),
              "failed: mail refresh could not be queued");
  }
}

TEST_F(OperationsTest, ATicketedSaveCompletesWithTheSavedResourceOrIsCancelled) {
  const std::filesystem::path target = root.path() / "saved.txt";
  // Paths pushed here are what the scripted picker hands back. With nothing queued, as for ticket
  // 13 below, a save stays waiting.
  zelk_ui::launch::PickerAnswers answers;
  const zelk_ui::portal::ScriptedPicker scripted(answers);
  auto a = make_app(state_fixture::state_of({}, kMe), false);
  a.write([](mail::MailState& s) { s.store().upsert(with_attachment(1, "hello")); });
  const std::string save = payload(op::SaveAttachment{id(1).to_string(), 0});

  answers.push(target);
  // Ticket 11's save gets the one queued path; ticket 12 is refused while it is still in progress.
  ASSERT_EQ(text_of(a->start_operation(11, AccessLevel::Portal, kKind, save, a.doc)), "pending");
  EXPECT_EQ(text_of(a->start_operation(12, AccessLevel::Portal, kKind, save, a.doc)),
            "failed: another attachment save is already in progress");
  std::optional<zelk_ui::OperationCompletion> done;
  // The save completes outside the call that started it, so the test keeps running frames and
  // polling the completion for up to five seconds.
  test_support::repeat_until(
      [&] {
        a.frame();
        done = a->take_portal_completion(11, false);
      },
      [&] { return done.has_value(); }, std::chrono::seconds(5));
  ASSERT_TRUE(done.has_value());
  // The completion names the saved resource as mail.attachment, the message id and the attachment
  // index, separated by colons.
  EXPECT_EQ(*done, zelk_ui::OperationCompletion(zelk_ui::CompletionDone{
                       11, {"mail.attachment:" + id(1).to_string() + ":0"}}));
  EXPECT_EQ(base::read_file(target).value_or(""), "hello");

  // The toolkit gives up on a save still waiting for its picker.
  ASSERT_EQ(text_of(a->start_operation(13, AccessLevel::Portal, kKind, save, a.doc)), "pending");
  // Taking with true gives up on a waiting ticket. Ticket 14 was never started and gets nothing;
  // ticket 13 is cancelled, which frees the slot so ticket 15 can start.
  EXPECT_EQ(a->take_portal_completion(14, true), std::nullopt);
  EXPECT_EQ(
      a->take_portal_completion(13, true),
      zelk_ui::OperationCompletion(zelk_ui::CompletionCancelled{13, "attachment save cancelled"}));
  EXPECT_EQ(text_of(a->start_operation(15, AccessLevel::Portal, kKind, save, a.doc)), "pending");
}

TEST_F(OperationsTest, OpeningAMessageThroughResolveMarksItRead) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe), false);
  // Message is taken by value and moved into the payload; the level defaults to Mutable, the path
  // that opens messages.
  const auto resolve = [&](std::string message, AccessLevel level = AccessLevel::Mutable) {
    return text_of(a->resolve_operation_message(
        1, level, kKind, payload(op::RevealMessage{std::move(message)}), a.doc));
  };
  EXPECT_EQ(resolve("nope"), "failed: invalid message id");
  EXPECT_EQ(resolve(id(9).to_string()), "failed: message is no longer loaded");
  EXPECT_EQ(resolve(id(1).to_string(), AccessLevel::Portal), "not handled");
  // value_or(false) treats an absent flag the same as unread, so this only shows the message is
  // not yet marked read in the document.
  EXPECT_FALSE(mail::doc::message_read(a.doc, id(1).to_string()).value_or(false));
  // A successful open reports "done" with no changed kinds, yet it selects the message and marks
  // it read in both the store and the document.
  EXPECT_EQ(resolve(id(1).to_string()), "done");
  a->state().read([](const mail::MailState& s) {
    EXPECT_EQ(s.selected, id(1));
    EXPECT_TRUE(s.store().get(id(1))->read);
  });
  EXPECT_EQ(mail::doc::message_read(a.doc, id(1).to_string()), true);
}

TEST_F(OperationsTest, InvitationsAreCheckedBeforeAnythingIsSaved) {
  struct Case {
    const char* name;
    op::PrepareCalendarInvitation invitation;
    std::string expected;
  };
  // Worked limits: 8,190 'a's plus "@b.test" make 8,197 bytes, over the 8,192 limit. A 999-byte
  // subject fails, while the last row's 998 bytes pass once surrounding spaces are trimmed. The
  // body limit is 262,144 bytes, one fewer than the failing body.
  const Case cases[] = {
      {"a recipient without an at sign",
       {"bob.example.test", "Plan", "", kInvitation},
       "failed: invitation recipient is invalid"},
      {"a recipient with a line break",
       {"bob@example.test\nx@y", "Plan", "", kInvitation},
       "failed: invitation recipient is invalid"},
      {"a recipient over 8,192 bytes",
       {std::string(8'190, 'a') + "@b.test", "Plan", "", kInvitation},
       "failed: invitation recipient is invalid"},
      {"a blank subject",
       {"bob@example.test", "   ", "", kInvitation},
       "failed: invitation subject is invalid"},
      {"a subject of 999 bytes",
       {"bob@example.test", std::string(999, 's'), "", kInvitation},
       "failed: invitation subject is invalid"},
      {"a subject with a C1 control",
       {"bob@example.test", "Pl\u0080an", "", kInvitation},
       "failed: invitation subject is invalid"},
      {"a body with a NUL",
       {"bob@example.test", "Plan", std::string("a\0b", 3), kInvitation},
       "failed: invitation message is too large or invalid"},
      {"a body over 262,144 bytes",
       {"bob@example.test", "Plan", std::string(262'145, 'b'), kInvitation},
       "failed: invitation message is too large or invalid"},
      {"a payload that is not a request",
       {"bob@example.test", "Plan", "", "BEGIN:VCALENDAR"},
       "failed: calendar invitation is not a bounded METHOD:REQUEST VCALENDAR"},
      {"a subject of 998 bytes after trimming",
       {" bob@example.test ", "  " + std::string(998, 's') + "  ", "Agenda\nItem", kInvitation},
       "done mail.draft"},
  };
  // Each row gets a new app with an empty draft, so the check that follows can tell whether
  // anything was saved.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make_app(state_fixture::state_of({}, kMe), false);
    EXPECT_EQ(text_of(a->resolve_operation_message(1, AccessLevel::Portal, kKind,
                                                   payload(c.invitation), a.doc)),
              c.expected);
    // On failure the stored draft must still be the default. On success, recipient and subject are
    // trimmed, the body keeps its line break, and the calendar text is kept unchanged.
    const mail::DraftData stored = mail::doc::load_draft(a.doc);
    if (c.expected.starts_with("failed")) {
      EXPECT_EQ(stored, mail::DraftData{});
    } else {
      EXPECT_EQ(stored.to, "bob@example.test");
      EXPECT_EQ(stored.subject, std::string(998, 's'));
      EXPECT_EQ(stored.body, "Agenda\nItem");
      EXPECT_EQ(stored.calendar_ics, kInvitation);
      EXPECT_EQ(a.status(), "Invitation prepared — review it before sending");
    }
  }
}

TEST_F(OperationsTest, AnInvitationNeverReplacesADraftTheUserWrote) {
  const std::string invite =
      payload(op::PrepareCalendarInvitation{"bob@example.test", "Plan", "", kInvitation});
  struct Case {
    const char* name;
    mail::DraftData existing;
    std::string expected;
  };
  // A Cc alone does not count as content the user wrote; the last row expects such a draft to be
  // replaced.
  mail::DraftData only_cc;
  only_cc.cc = "carol@example.test";
  mail::DraftData with_subject;
  with_subject.subject = "Half written";
  mail::DraftData with_body;
  with_body.body = "Dear Bob,";
  const Case cases[] = {
      {"a draft with a subject", with_subject,
       std::string("failed: ") + std::string(mail::app::kInvitationWouldReplaceDraft)},
      {"a draft with a body", with_body,
       std::string("failed: ") + std::string(mail::app::kInvitationWouldReplaceDraft)},
      {"a draft with only a Cc", only_cc, "done mail.draft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make_app(state_fixture::state_of({}, kMe), false);
    // Seeding goes through the document, the same store the invitation would write to.
    mail::doc::save_draft(a.doc, c.existing);
    EXPECT_EQ(text_of(a->resolve_operation_message(1, AccessLevel::Portal, kKind, invite, a.doc)),
              c.expected);
    // On refusal the seeded draft must come back unchanged, field for field.
    if (c.expected.starts_with("failed")) {
      EXPECT_EQ(mail::doc::load_draft(a.doc), c.existing);
    }
  }
}

}  // namespace

namespace {

TEST_F(OperationsTest, TheDraftAndAnInvitationOpenInTheComposer) {
  auto a = make_app(state_fixture::state_of({}, kMe), false);
  mail::DraftData saved;
  saved.to = "carol@example.test";
  saved.subject = "Where we left off";
  mail::doc::save_draft(a.doc, saved);
  // Revealing the draft opens the composer with what was saved in the document.
  ASSERT_EQ(a->admit_operation(AccessLevel::Mutable, kKind, payload(op::RevealDraft{}), a.doc),
            AdmitResult{true});
  ASSERT_TRUE(a->composer().is_open());
  EXPECT_EQ(a->composer().draft().subject, "Where we left off");

  // Both steps are needed: the saved subject would otherwise block the invitation, and so would
  // the open composer holding it.
  mail::doc::discard_draft(a.doc);
  a->composer().close();
  ASSERT_EQ(text_of(a->resolve_operation_message(
                1, AccessLevel::Portal, kKind,
                payload(op::PrepareCalendarInvitation{"bob@example.test", "Plan", "", kInvitation}),
                a.doc)),
            "done mail.draft");
  ASSERT_TRUE(a->composer().is_open());
  EXPECT_EQ(a->composer().draft().to, "bob@example.test");
  EXPECT_EQ(a->composer().draft().subject, "Plan");
}

// The stored draft is empty here; only the open composer holds text. That alone is enough to
// refuse the invitation, and neither the composition nor the stored draft changes.
TEST_F(OperationsTest, AnInvitationNeverResetsAnOpenCompositionWithContent) {
  auto a = make_app(state_fixture::state_of({}, kMe), false);
  a->composer().prefill("dana@example.test", "Unsent thoughts", "");
  EXPECT_EQ(text_of(a->resolve_operation_message(
                1, AccessLevel::Portal, kKind,
                payload(op::PrepareCalendarInvitation{"bob@example.test", "Plan", "", kInvitation}),
                a.doc)),
            "failed: " + std::string(mail::app::kInvitationWouldReplaceDraft));
  EXPECT_EQ(a->composer().draft().subject, "Unsent thoughts");
  EXPECT_EQ(mail::doc::load_draft(a.doc), mail::DraftData{});
}

}  // namespace
