// The interface side of the engine conversation: which events are applied, which are dropped,
// what the user reads, and what is reported for which account.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "base/log.hpp"
#include "identity/sync_reporter.hpp"
#include "records/message_id.hpp"
#include "support/temp_dir.hpp"

namespace {

using app_fixture::make_app;
using mail::CommandKind;
using mail::EngineCommand;
using mail::EngineEvent;
using state_fixture::id;
using state_fixture::Msg;
using SyncStatus = zelk_identity::SyncStatus;

constexpr const char* kMe = "me@example.test";

mail::MailMessage fetched(std::uint8_t n, std::int64_t date) {
  return Msg{n, date}.build();
}

class EngineEventsTest : public ::testing::Test {
 protected:
  test_support::TempDir root;
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
  app_fixture::App a = started(make_app(state_fixture::state_of({}, kMe)));

  // Past the first frame, whose connect and refresh are the pump's business.
  static app_fixture::App started(app_fixture::App a) {
    a.write([](mail::MailState& s) { s.flags_seeded = true; });
    return a;
  }

  base::Uuid send(EngineCommand command) {
    auto key = a->send_engine_command(std::move(command));
    EXPECT_TRUE(key);
    return key.value_or(base::Uuid{});
  }
  base::Uuid refresh() {
    return send(EngineCommand::refresh(state_fixture::account(kMe), mail::FolderRole::Inbox));
  }
  std::optional<SyncStatus> reported(const std::string& account) {
    a->finish_file_writes();  // the status files are written in the background
    return zelk_identity::AccountSyncReporter::last_status(root.path(), account);
  }
  std::size_t store_size() {
    return a->state().read([](const mail::MailState& s) { return s.store().size(); });
  }
};

TEST_F(EngineEventsTest, EventsMustMatchTheKeyAndKindTheyWereSentWith) {
  base::log::Capture log;
  const base::Uuid connect = send(EngineCommand::connect(state_fixture::account(kMe)));
  // A Synced report for a key recorded as Connect, and one for a key nobody sent.
  a.answer(EngineEvent::Synced{mail::FolderRole::Inbox, connect, kMe, {fetched(1, 100)}});
  a.answer(EngineEvent::Connected{base::Uuid::new_v4(), kMe});
  a.frame();
  EXPECT_EQ(store_size(), 0u);
  EXPECT_EQ(a.status(), std::nullopt);
  EXPECT_TRUE(a->is_request_pending(connect, CommandKind::Connect));
  EXPECT_TRUE(a->engine_busy());
  EXPECT_TRUE(log.contains(base::log::Level::warn, "mail::app",
                           "mail: ignoring unmatched or wrong-kind engine event"));

  // Finished ends the request even though its report was ignored.
  a.answer(EngineEvent::Finished{connect, CommandKind::Connect});
  a.frame();
  EXPECT_FALSE(a->is_request_pending(connect, CommandKind::Connect));
  EXPECT_FALSE(a->engine_busy());
}

TEST_F(EngineEventsTest, SyncedMessagesLandAndTheNewestIsSelected) {
  const base::Uuid key = refresh();
  a.answer(EngineEvent::Synced{
      mail::FolderRole::Inbox, key, kMe, {fetched(1, 100), fetched(2, 300), fetched(3, 200)}});
  a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
  a.frame();
  EXPECT_EQ(store_size(), 3u);
  EXPECT_EQ(a.status(), "Synced 3 messages");
  EXPECT_EQ(a->state().read([](const mail::MailState& s) { return s.selected; }), id(2));
  EXPECT_EQ(reported(kMe), SyncStatus::Succeeded);
  EXPECT_TRUE(mail::doc::is_message_present(a.doc, id(1).to_string()));
}

// A reply synced into the open conversation takes its row; the selection goes with the row when
// it was the row's message, so Reply answers the message the reader shows in full.
TEST_F(EngineEventsTest, AReplySyncedIntoTheOpenConversationTakesTheSelectionAlong) {
  struct Case {
    const char* name;
    std::uint8_t selected;
    Msg arriving;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"a newer reply to the open conversation", 2,
       Msg{.n = 4, .date = 400, .in_reply_to = "<b@x>", .subject = "Re: Plan"}, 4},
      {"a new conversation", 2, Msg{.n = 4, .date = 400, .subject = "Other"}, 2},
      {"an older member stays chosen", 1,
       Msg{.n = 4, .date = 400, .in_reply_to = "<b@x>", .subject = "Re: Plan"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_fixture::App app = started(make_app(state_fixture::state_of({}, kMe)));
    app.write([&](mail::MailState& s) {
      s.store().upsert(Msg{.n = 1, .date = 100, .message_id = "<a@x>", .subject = "Plan"}.build());
      s.store().upsert(Msg{
          .n = 2, .date = 200, .message_id = "<b@x>", .in_reply_to = "<a@x>", .subject = "Re: Plan"}
                           .build());
      s.store().upsert(Msg{.n = 3, .date = 150, .subject = "Lunch"}.build());
      s.selected = id(c.selected);
    });
    const auto key = app->send_engine_command(
        EngineCommand::refresh(state_fixture::account(kMe), mail::FolderRole::Inbox));
    ASSERT_TRUE(key);
    app.answer(EngineEvent::Synced{mail::FolderRole::Inbox, *key, kMe, {c.arriving.build()}});
    app.frame();
    EXPECT_EQ(app->state().read([](const mail::MailState& s) { return s.selected; }),
              id(c.expected));
  }
}

TEST_F(EngineEventsTest, AnEmptySyncSaysTheFolderIsUpToDate) {
  const base::Uuid key = refresh();
  a.answer(EngineEvent::Synced{mail::FolderRole::Inbox, key, kMe, {}});
  a.frame();
  EXPECT_EQ(a.status(), "Inbox up to date");
  EXPECT_EQ(a->state().read([](const mail::MailState& s) { return s.selected; }), std::nullopt);
}

// A sync that brings nothing new still gives a window with nothing selected the newest message
// the folder already holds.
TEST_F(EngineEventsTest, AnEmptySyncSelectsTheNewestMessageAlreadyLoaded) {
  a.write([](mail::MailState& s) {
    s.store().upsert(fetched(1, 100));
    s.store().upsert(fetched(2, 300));
    s.selected.reset();
  });
  const base::Uuid key = refresh();
  a.answer(EngineEvent::Synced{mail::FolderRole::Inbox, key, kMe, {}});
  a.frame();
  EXPECT_EQ(a.status(), "Inbox up to date");
  EXPECT_EQ(a->state().read([](const mail::MailState& s) { return s.selected; }), id(2));
}

TEST_F(EngineEventsTest, FailuresShowTheirTextAndReportTheRightKind) {
  struct Case {
    const char* name;
    const char* op;
    const char* message;
    mail::FailureKind cause;
    SyncStatus expected;
  };
  // The kind decides, never the words.
  const Case cases[] = {
      {"sign-in refused", "oauth", "the provider refused the token",
       mail::FailureKind::Authentication, SyncStatus::NeedsAuthentication},
      {"no credential", "smtp", "no password set for this account",
       mail::FailureKind::Authentication, SyncStatus::NeedsAuthentication},
      {"a refusal whose words mention a login", "fetch", "SELECT failed: login folder locked",
       mail::FailureKind::ServerRefused, SyncStatus::Failed},
      {"plain network failure", "fetch", "connection timed out — the server didn't respond",
       mail::FailureKind::TimedOut, SyncStatus::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Uuid key = refresh();
    a.answer(EngineEvent::Failed{CommandKind::Refresh, key, c.op, c.message, c.cause});
    a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
    a.frame();
    EXPECT_EQ(a.status(), std::string(c.op) + ": " + c.message);
    EXPECT_EQ(reported(kMe), c.expected);
    EXPECT_EQ(a->pending_request_count(), 0u);
  }
}

TEST_F(EngineEventsTest, DeliveredWithoutItsPendingSendChangesNothing) {
  const base::Uuid key = send(EngineCommand::send(state_fixture::account(kMe), {}));
  a.answer(EngineEvent::Delivered{1234, key, {}, {}});
  a.frame();
  EXPECT_EQ(store_size(), 0u);
  EXPECT_EQ(a.status(), std::nullopt);
}

TEST_F(EngineEventsTest, DeliveredStoresTheSentMessageAndDropsTheDraftCopy) {
  a.write([](mail::MailState& s) {
    s.store().upsert(Msg{9, 50, mail::FolderRole::Drafts}.build());
  });
  const base::Uuid key = send(EngineCommand::send(state_fixture::account(kMe), {}));
  a->set_pending_send(
      mail::app::PendingSend{Msg{7, 60, mail::FolderRole::Sent}.build(), key, id(9), 0, {}});
  a.answer(EngineEvent::Delivered{1234, key, {}, {}});
  a.frame();
  EXPECT_EQ(a.status(), "Delivered (1234 bytes)");
  a->state().read([](const mail::MailState& s) {
    EXPECT_EQ(s.store().get(id(9)), nullptr);
    ASSERT_NE(s.store().get(id(7)), nullptr);
    EXPECT_EQ(s.store().get(id(7))->folder, mail::FolderRole::Sent);
  });
  EXPECT_FALSE(a->pending_send());
}

// The sent row takes the id its copy on the server will be read back under, so a refresh of Sent
// replaces it; a copy that could not be filed keeps the row and says why beside the delivery.
TEST_F(EngineEventsTest, DeliveredKeysTheSentRowByItsMessageIdAndSaysWhenTheCopyFailed) {
  struct Case {
    std::string name;
    std::optional<std::string> copy_failure;
    std::string status;
    mail::StatusKind kind;
  } cases[] = {
      {"copy filed", std::nullopt, "Delivered (1234 bytes)", mail::StatusKind::Plain},
      {"no Sent folder", "the account has no Sent folder",
       "Delivered (1234 bytes); the copy in Sent could not be saved: the account has no Sent "
       "folder",
       mail::StatusKind::Warning},
  };
  for (const auto& c : cases) {
    const base::Uuid key = send(EngineCommand::send(state_fixture::account(kMe), {}));
    a->set_pending_send(
        mail::app::PendingSend{Msg{7, 60, mail::FolderRole::Sent}.build(), key, {}, 0, {}});
    a.answer(EngineEvent::Delivered{1234, key, "out-1@example.test", c.copy_failure});
    a.frame();
    EXPECT_EQ(a.status(), c.status) << c.name;
    EXPECT_EQ(a.status_kind(), c.kind) << c.name;
    a->state().read([&](const mail::MailState& s) {
      const mail::MailMessage* sent = s.store().get(mail::message_uuid("out-1@example.test"));
      ASSERT_NE(sent, nullptr) << c.name;
      EXPECT_EQ(sent->message_id, "out-1@example.test") << c.name;
      EXPECT_EQ(sent->folder, mail::FolderRole::Sent) << c.name;
      EXPECT_EQ(s.store().get(id(7)), nullptr) << c.name;
    });
  }
}

// A waiting change given up while a refresh ran says so, after the refresh's own line, and
// leaves the refresh and the account's status as the refresh left them.
TEST_F(EngineEventsTest, AGivenUpChangeHasItsOwnLine) {
  const base::Uuid key = refresh();
  a.answer(EngineEvent::Synced{mail::FolderRole::Inbox, key, kMe, {}});
  a.answer(EngineEvent::ChangeDropped{key, CommandKind::Refresh, "move",
                                      "message not found on the server"});
  a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
  a.frame();
  EXPECT_EQ(a.status(), "An earlier change was given up — move: message not found on the server");
  EXPECT_EQ(a.status_kind(), mail::StatusKind::Failure);
  EXPECT_EQ(reported(kMe), SyncStatus::Succeeded);
  EXPECT_EQ(a->pending_request_count(), 0u);
}

// The store belongs to the current account: a report for the account the user left is dropped,
// and its request still ends at Finished.
TEST_F(EngineEventsTest, MessagesSyncedForAnotherAccountAreDropped) {
  base::log::Capture log;
  const base::Uuid key = refresh();
  a.write([](mail::MailState& s) {
    s.change_accounts([](mail::AccountList& accounts) {
      accounts.upsert(mail::AccountEntry::make(state_fixture::account("other@example.test")));
    });
  });
  a.answer(EngineEvent::Synced{mail::FolderRole::Inbox, key, kMe, {fetched(1, 100)}});
  a.answer(EngineEvent::Finished{key, CommandKind::Refresh});
  a.frame();
  EXPECT_EQ(store_size(), 0u);
  EXPECT_FALSE(mail::doc::is_message_present(a.doc, id(1).to_string()));
  EXPECT_EQ(a->pending_request_count(), 0u);
  EXPECT_TRUE(log.contains(base::log::Level::debug, "mail::app",
                           "mail: dropping messages synced for another account"));
}

TEST_F(EngineEventsTest, AFailureIsReportedForTheAccountItsRequestWasFor) {
  const base::Uuid key = refresh();
  a.write([](mail::MailState& s) {
    s.change_accounts([](mail::AccountList& accounts) {
      accounts.upsert(mail::AccountEntry::make(state_fixture::account("other@example.test")));
    });
  });
  a.answer(EngineEvent::Failed{CommandKind::Refresh, key, "fetch", "password rejected",
                               mail::FailureKind::Authentication});
  a.frame();
  EXPECT_EQ(reported(kMe), SyncStatus::NeedsAuthentication);
  EXPECT_EQ(reported("other@example.test"), std::nullopt);
}

// The status kept for the desktop goes with the account, and an answer still on its way for it
// does not bring it back; an account added again under the address starts without one.
TEST_F(EngineEventsTest, ARemovedAccountLeavesNoSyncStatusBehind) {
  const base::Uuid first = refresh();
  a.answer(EngineEvent::Synced{mail::FolderRole::Inbox, first, kMe, {}});
  a.answer(EngineEvent::Finished{first, CommandKind::Refresh});
  a.frame();
  ASSERT_EQ(reported(kMe), SyncStatus::Succeeded);

  const base::Uuid late = refresh();
  a->open_setup(0);
  a->setup().remove_account();
  ASSERT_EQ(a.status(), "Account removed");
  EXPECT_EQ(reported(kMe), std::nullopt);
  a.answer(EngineEvent::Failed{CommandKind::Refresh, late, "fetch", "password rejected",
                               mail::FailureKind::Authentication});
  a.answer(EngineEvent::Finished{late, CommandKind::Refresh});
  a.frame();
  EXPECT_EQ(reported(kMe), std::nullopt);
  EXPECT_EQ(a->pending_request_count(), 0u);
}

// A sign-in's failure stays under the sheet's form that asked for it, after the status line's
// notice has gone; another request's failure, or one that comes after the sheet was reopened,
// is not said there.
TEST_F(EngineEventsTest, ASignInFailureIsSaidUnderTheFormThatStartedIt) {
  test_support::ScopedEnv client{"ZELK_MAIL_GOOGLE_CLIENT_ID", "client-e"};
  const auto start_sign_in = [&] {
    a->open_setup(std::nullopt);
    a->setup().set_field_text(1, "sam@gmail.com");
    a->setup().discover_provider(false);
    a.sent();
    a->setup().start_oauth_sign_in();
    const std::vector<EngineCommand> sent = a.sent();
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? base::Uuid{} : sent.front().request();
  };
  const auto fail = [&](const base::Uuid& key) {
    a.answer(EngineEvent::Failed{CommandKind::OAuthSignIn, key, "oauth",
                                 "could not open sign-in browser: xdg-open: No such file or "
                                 "directory",
                                 mail::FailureKind::Other});
    a.answer(EngineEvent::Finished{key, CommandKind::OAuthSignIn});
    a.frame();
  };

  const base::Uuid other = refresh();
  const base::Uuid key = start_sign_in();
  fail(other);
  EXPECT_EQ(a->setup().status(), std::nullopt);
  fail(key);
  EXPECT_EQ(a->setup().status(),
            "Sign-in failed: could not open sign-in browser: xdg-open: No such file or directory");
  a.frame(std::chrono::milliseconds(10000));
  a.frame();
  EXPECT_EQ(a.status(), std::nullopt) << "the status line's notice expires";
  EXPECT_TRUE(a->setup().is_open());
  EXPECT_TRUE(a->setup().status().has_value()) << "the sentence under the form stays";

  const base::Uuid earlier = start_sign_in();
  a->setup().close();
  a->open_setup(std::nullopt);
  fail(earlier);
  EXPECT_EQ(a->setup().status(), std::nullopt) << "the sheet was opened afresh";
}

// Without the engine thread no Finished ever comes: the requests end at once, the window stops
// being busy, and its wake-ups stop.
TEST_F(EngineEventsTest, AClosedEventChannelEndsEveryRequest) {
  const base::Uuid key = send(EngineCommand::send(state_fixture::account(kMe), {}));
  a->set_pending_send(
      mail::app::PendingSend{Msg{7, 60, mail::FolderRole::Sent}.build(), key, {}, 0, {}});
  refresh();
  a.engine->events.reset();
  a.frame();
  EXPECT_EQ(a->pending_request_count(), 0u);
  EXPECT_FALSE(a->engine_busy());
  EXPECT_FALSE(a->pending_send());
  EXPECT_EQ(a.status(), "Mail worker is unavailable");

  // The status expires like any other; after it nothing asks for frames.
  a.frame();
  a.frame(std::chrono::milliseconds(3600));
  a.frame();
  EXPECT_EQ(a.status(), std::nullopt);
  EXPECT_FALSE(a->needs_idle_sync());
  EXPECT_EQ(a->next_wakeup(), std::nullopt);
  // Later commands go nowhere and say so.
  EXPECT_FALSE(a->send_engine_command(EngineCommand::connect(state_fixture::account(kMe))));
  EXPECT_EQ(a.status(), "Mail worker is unavailable");
}

TEST(EngineCommands, WithoutAnEngineCommandsAreDroppedSilently) {
  auto a = make_app(state_fixture::state_of({}, kMe), false);
  EXPECT_FALSE(a->send_engine_command(EngineCommand::connect(state_fixture::account(kMe))));
  EXPECT_EQ(a.status(), std::nullopt);
  EXPECT_EQ(a->pending_request_count(), 0u);
}

}  // namespace
