// The status line says truly what happened: a failure is drawn as one whatever its words, a
// message in flight is said to be sending until its outcome, and a folder that could not be
// loaded is not shown as an empty one.
#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.hpp"
#include "support/temp_dir.hpp"
#include "validate/validation_outcome.hpp"

namespace {

using namespace std::chrono_literals;
using app_fixture::make_app;
using mail::CommandKind;
using mail::EngineCommand;
using mail::EngineEvent;
using mail::FolderRole;
using mail::StatusLine;
using zelk_ui::ToastKind;

// The test account's address. Refreshes and the Synced events below both use it, so they match the
// active account.
constexpr const char* kMe = "me@example.test";

// Marks the state's flags seeded before any step runs. It takes the app by value and returns it,
// so it can wrap make_app in one expression.
app_fixture::App started(app_fixture::App a) {
  a.write([](mail::MailState& s) { s.flags_seeded = true; });
  return a;
}

// Reads the current status line through the state's read accessor. nullopt means no line is shown,
// which the expiry checks expect.
std::optional<StatusLine> status_line(app_fixture::App& a) {
  return a->state().read([](const mail::MailState& s) { return s.status; });
}

// Sends a refresh for the test account and returns its request key, or a default Uuid if
// send_engine_command gave none.
base::Uuid refresh(app_fixture::App& a, FolderRole folder = FolderRole::Inbox) {
  return a->send_engine_command(EngineCommand::refresh(state_fixture::account(kMe), folder))
      .value_or(base::Uuid{});
}

// Ends a command as the engine does: a Failed event, then Finished for the same key. One frame
// then lets the app apply both.
void fail(app_fixture::App& a, const base::Uuid& key, CommandKind kind, std::string op,
          std::string message) {
  a.answer(EngineEvent::Failed{kind, key, std::move(op), std::move(message)});
  a.answer(EngineEvent::Finished{key, kind});
  a.frame();
}

// The request key of the Send command handed to the engine; none without an engine.
base::Uuid compose_and_send(app_fixture::App& a) {
  // ComposeNew goes through the request queue. apply_queued_operations drains it to open the
  // composer before its fields are set.
  a.write([](mail::MailState& s) { s.push_request({mail::AppRequest::ComposeNew{}}); });
  a->apply_queued_operations();
  // Sets the recipient, subject and body through compose_command with SetValue, the same path an
  // edit in the composer takes.
  for (const auto& [field, text] :
       {std::pair{"to", "Ann <ann@x.test>"}, {"subject", "Plan"}, {"body", "Hello"}}) {
    a->composer().compose_command(field, zelk_ui::SetValue{text});
  }
  a->send_message();
  // Without an engine nothing reaches a.sent(), so the offline row reads only the status line.
  if (!a.engine) return {};
  const std::vector<EngineCommand> sent = a.sent();
  // Exactly one command, the Send, should have gone out. The status line is printed to explain a
  // mismatch.
  EXPECT_EQ(sent.size(), 1u) << a.status().value_or("");
  return sent.empty() ? base::Uuid{} : sent.back().request();
}

// Gives each test its own temporary config root through ZELK_CONFIG_ROOT. Members are built in
// declaration order, so root exists before env points at its path.
class StatusTest : public ::testing::Test {
 protected:
  test_support::TempDir root;
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
};

// Each row is a failure whose text holds none of the words the toast reads as a failure.
TEST_F(StatusTest, EveryFailureSourceIsDrawnAsAFailureWhateverItsWords) {
  // cause drives a fresh app into the failure, text is the exact status line expected, and engine
  // says whether the app gets an engine.
  struct Case {
    const char* name;
    bool engine;
    std::function<void(app_fixture::App&)> cause;
    std::string text;
  };
  const Case cases[] = {
      {"an unreachable server", true,
       [](app_fixture::App& a) {
         // The line joins the operation and the message as "op: message", as the expected text
         // shows.
         fail(a, refresh(a), CommandKind::Refresh, "fetch",
              "connection refused — check the host and port");
       },
       "fetch: connection refused — check the host and port"},
      {"a server past the response limit", true,
       [](app_fixture::App& a) {
         fail(a, refresh(a), CommandKind::Refresh, "fetch",
              "server sent more than 100000 responses to SELECT");
       },
       "fetch: server sent more than 100000 responses to SELECT"},
      {"a send the server refused", true,
       [](app_fixture::App& a) {
         fail(a, compose_and_send(a), CommandKind::Send, "send",
              "connection refused — check the host and port");
       },
       "send: connection refused — check the host and port"},
      {"a send in a preview without an engine", false,
       [](app_fixture::App& a) { compose_and_send(a); },
       "Sending is unavailable in this offline preview; save a draft instead"},
      {"the engine thread gone", true,
       [](app_fixture::App& a) {
         // Leaves a refresh outstanding, then resets the engine's event channel. The next frame
         // finds the worker gone.
         refresh(a);
         a.engine->events.reset();
         a.frame();
       },
       "Mail worker is unavailable"},
      {"a verification that did not pass", true,
       [](app_fixture::App& a) {
         // Opens setup with no account and saves with a failed validation outcome. Its message
         // becomes the status line word for word.
         a->setup().open(std::nullopt);
         a->setup().save_account(a->setup().config(),
                                 mail::validate::ValidationOutcome::failed(
                                     "the server closed the connection during login"));
       },
       "the server closed the connection during login"},
      {"an attachment save refused before its picker", true,
       [](app_fixture::App& a) {
         // Asks to save an attachment of a newly generated message id that no store holds, so the
         // request is refused before any picker opens.
         a.write([](mail::MailState& s) {
           s.push_request({mail::AppRequest::SaveAttachment{base::Uuid::new_v4(), 0}});
         });
         a->apply_queued_operations();
       },
       "attachment is no longer loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh app per row, so no status line carries over from the previous cause.
    auto a = started(make_app(state_fixture::state_of({}, kMe), c.engine, std::nullopt));
    c.cause(a);
    const std::optional<StatusLine> line = status_line(a);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, c.text);
    // The same text classified on its own must not be Error. The Error in the next check therefore
    // comes from how the line was set, not from its words.
    EXPECT_NE(mail::app::status_toast_kind(StatusLine(c.text)), ToastKind::Error)
        << "the words alone do not say failure";
    EXPECT_EQ(mail::app::status_toast_kind(*line), ToastKind::Error);
  }
}

// A failure's kind belongs to its text: the next plain line is information again.
TEST_F(StatusTest, ALaterPlainLineDoesNotInheritTheFailure) {
  auto a = started(make_app(state_fixture::state_of({}, kMe), true, std::nullopt));
  fail(a, refresh(a), CommandKind::Refresh, "fetch", "connection refused");
  ASSERT_EQ(mail::app::status_toast_kind(*status_line(a)), ToastKind::Error);
  // A second refresh succeeds: Synced for Inbox with the same key and account, then Finished.
  const base::Uuid key = refresh(a);
  a.answer(EngineEvent::Synced{FolderRole::Inbox, key, kMe, {}});
  a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
  a.frame();
  // The new line replaces the failed one and is Info, so the earlier Error kind is not kept.
  EXPECT_EQ(status_line(a), "Inbox up to date");
  EXPECT_EQ(mail::app::status_toast_kind(*status_line(a)), ToastKind::Info);
}

TEST_F(StatusTest, AMessageInFlightIsSaidToBeSendingUntilItsOutcome) {
  // Each outcome row names the final status line and toast kind it must leave behind.
  enum class Outcome : std::uint8_t { Delivered, Failed };
  struct Case {
    const char* name;
    Outcome outcome;
    std::string last;
    ToastKind kind;
  };
  const Case cases[] = {
      {"delivered", Outcome::Delivered, "Delivered (512 bytes)", ToastKind::Info},
      {"refused", Outcome::Failed, "send: connection refused — check the host and port",
       ToastKind::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = started(make_app(state_fixture::state_of({}, kMe), true, std::nullopt));
    const base::Uuid key = compose_and_send(a);
    // One frame after the send, the line reads "Sending…" as Progress, and the composer's send
    // button reports busy to accessibility.
    a.frame();
    EXPECT_EQ(status_line(a), "Sending…");
    EXPECT_EQ(mail::app::status_toast_kind(*status_line(a)), ToastKind::Progress);
    EXPECT_TRUE(a->composer().sending());
    const zelk_ui::AccessNode composer = a->composer().compose_accessibility();
    const zelk_ui::AccessNode* send_button = composer.find("mail.compose:send");
    ASSERT_NE(send_button, nullptr);
    EXPECT_TRUE(send_button->states().busy);

    // Far past the status lifetime, and past another line that came and went meanwhile.
    a.frame(4s);
    // Together with the 4s frame, 34 seconds pass, far beyond the lifetime after which ordinary
    // lines expire.
    a.frame(30s);
    EXPECT_EQ(status_line(a), "Sending…");
    // Writes another line straight into state. After it expires, the line is "Sending…" again
    // because the send is still outstanding.
    a.write([](mail::MailState& s) { s.status = "Inbox up to date"; });
    a.frame(4s);
    a.frame();
    EXPECT_EQ(status_line(a), "Sending…");
    EXPECT_TRUE(a->composer().sending());

    if (c.outcome == Outcome::Delivered) {
      // A delivery of 512 bytes gives "Delivered (512 bytes)".
      a.answer(EngineEvent::Delivered{512, key, {}, {}});
    } else {
      a.answer(EngineEvent::Failed{CommandKind::Send, key, "send",
                                   "connection refused — check the host and port"});
    }
    // Finished closes the send after either outcome, and the composer stops reporting that it is
    // sending.
    a.answer(EngineEvent::Finished{key, CommandKind::Send});
    a.frame();
    EXPECT_EQ(status_line(a), c.last);
    EXPECT_EQ(mail::app::status_toast_kind(*status_line(a)), c.kind);
    EXPECT_FALSE(a->composer().sending());
    // The outcome expires like any other line.
    a.frame(4s);
    a.frame();
    EXPECT_EQ(status_line(a), std::nullopt);
  }
}

TEST_F(StatusTest, ADeliveryForAnotherAccountStillSaysDelivered) {
  // The send starts on the test account, and the frames after it let the "Sending…" line age
  // before delivery arrives.
  auto a = started(make_app(state_fixture::state_of({}, kMe), true, std::nullopt));
  const base::Uuid key = compose_and_send(a);
  a.frame(4s);
  a.frame();
  a.write([](mail::MailState& s) {
    s.change_accounts([](mail::AccountList& accounts) {
      accounts.upsert(mail::AccountEntry::make(state_fixture::account("other@example.test")));
      // Makes the last entry, the one just upserted, the active account.
      accounts.active_index = accounts.entries.size() - 1;
    });
  });
  // The delivery is keyed by the send's request, so it still reads "Delivered (77 bytes)" although
  // another account is active.
  a.answer(EngineEvent::Delivered{77, key, {}, {}});
  a.answer(EngineEvent::Finished{key, CommandKind::Send});
  a.frame();
  EXPECT_EQ(status_line(a), "Delivered (77 bytes)");
  a.frame(4s);
  a.frame();
  EXPECT_EQ(status_line(a), std::nullopt);
}

// The list of a folder that never loaded and whose last sync failed is not an empty folder; the
// first sync that succeeds replaces the failure, and a later failure leaves a loaded folder alone.
TEST_F(StatusTest, AFolderThatNeverLoadedShowsWhyUntilItsFirstSync) {
  auto a = started(make_app(state_fixture::state_of({}, kMe), true, std::nullopt));
  // Reads a folder's recorded load failure. nullopt means the folder is not shown as failed.
  const auto failure = [&](FolderRole folder) {
    return a->state().read(
        [&](const mail::MailState& s) { return s.folder_loads.load_failure(folder); });
  };
  // The first Inbox refresh fails and is recorded as "fetch: connection refused". Archive stays
  // unmarked.
  fail(a, refresh(a), CommandKind::Refresh, "fetch", "connection refused");
  EXPECT_EQ(failure(FolderRole::Inbox), "fetch: connection refused");
  EXPECT_EQ(failure(FolderRole::Archive), std::nullopt);

  // A failure reported for another account's refresh is not this folder's.
  const auto other = a->send_engine_command(
      EngineCommand::refresh(state_fixture::account("x@y.test"), FolderRole::Archive));
  ASSERT_TRUE(other);
  fail(a, *other, CommandKind::Refresh, "fetch", "timed out");
  EXPECT_EQ(failure(FolderRole::Archive), std::nullopt);

  // A successful Inbox sync clears its failure. A later failure then leaves it clear, since the
  // folder has loaded in this run.
  const base::Uuid key = refresh(a);
  a.answer(EngineEvent::Synced{FolderRole::Inbox, key, kMe, {}});
  a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
  a.frame();
  EXPECT_EQ(failure(FolderRole::Inbox), std::nullopt);
  fail(a, refresh(a), CommandKind::Refresh, "fetch", "connection refused");
  EXPECT_EQ(failure(FolderRole::Inbox), std::nullopt) << "the folder loaded in this run";

  // The engine gone ends a refresh in flight as a failure of its folder.
  refresh(a, FolderRole::Junk);
  a.engine->events.reset();
  a.frame();
  EXPECT_EQ(failure(FolderRole::Junk), "Mail worker is unavailable");
}

}  // namespace
