// The per-frame pump's edges: the first frame, the status line's lifetime, the wake-up instant,
// the automatic refresh, the retried save of the active account and the skipped document apply.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app_fixture.hpp"
#include "base/log.hpp"
#include "doc/message_flags.hpp"
#include "doc/seed_backlog.hpp"
#include "records/clock.hpp"
#include "support/temp_dir.hpp"

namespace {

using app_fixture::kT0;
using app_fixture::make_app;
using mail::CommandKind;
using state_fixture::id;
using state_fixture::Msg;
using namespace std::chrono_literals;

constexpr const char* kMe = "me@example.test";

std::vector<CommandKind> kinds(const std::vector<mail::EngineCommand>& commands) {
  std::vector<CommandKind> out;
  for (const auto& c : commands) out.push_back(c.kind());
  return out;
}

TEST(Pump, TheFirstFrameConnectsAndRefreshesTheInboxOnce) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe));
  a.frame();
  const auto sent = a.sent();
  ASSERT_EQ(kinds(sent), (std::vector{CommandKind::Connect, CommandKind::Refresh}));
  EXPECT_EQ(std::get<mail::EngineCommand::Refresh>(sent[1].value).folder, mail::FolderRole::Inbox);
  EXPECT_EQ(a.status(), "Syncing…");
  EXPECT_TRUE(a->engine_busy());
  EXPECT_TRUE(mail::doc::is_message_present(a.doc, id(1).to_string()));
  a.frame();
  EXPECT_TRUE(a.sent().empty());
}

TEST(Pump, WithoutAnEngineTheFirstFrameOnlySeedsTheDocument) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe), false);
  const auto clock = a->state().write([](mail::MailState& s) { return s.now_minutes = 1234; });
  a.frame();
  EXPECT_EQ(a.status(), std::nullopt);
  EXPECT_TRUE(mail::doc::is_message_present(a.doc, id(1).to_string()));
  EXPECT_EQ(a->state().read([](const mail::MailState& s) { return s.now_minutes; }), clock);
  EXPECT_FALSE(a->needs_idle_sync());
}

// A clock the test moves: each reading adds `step` to it.
struct TestClock {
  std::shared_ptr<base::TimeBudget::Clock::time_point> at =
      std::make_shared<base::TimeBudget::Clock::time_point>();
  std::shared_ptr<base::TimeBudget::Clock::duration> step =
      std::make_shared<base::TimeBudget::Clock::duration>();
  base::TimeBudget::Now now() const {
    return [at = at, step = step] { return *at += *step; };
  }
};

// A mailbox larger than the first frame's batch is seeded over the following frames, each as far
// as its share allows; a message the batches have not reached yet is seeded before an action
// changes it, so deleting one that waits in Trash purges it as it would once seeded.
TEST(Pump, ALargeMailboxIsSeededOverTheFramesAsTheirShareAllows) {
  constexpr std::size_t kBatch = mail::doc::SeedBacklog::kFirstFrame;
  mail::AccountList accounts = state_fixture::accounts_for(kMe);
  mail::MailStore store{mail::current_account_config(accounts)};
  std::vector<mail::MailMessage> loaded;
  for (std::size_t i = 0; i < 2 * kBatch + 1; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    m.date = static_cast<std::int64_t>(i);
    m.read = i % 3 == 0;
    m.starred = i % 5 == 0;
    m.folder = i == 2 * kBatch ? mail::FolderRole::Trash : mail::FolderRole::Inbox;
    loaded.push_back(m);
    store.upsert(std::move(m));
  }
  auto a = make_app(mail::MailState(std::move(accounts), std::move(store), nullptr), false);
  // Every reading of this clock finds the share spent: each frame seeds only what it must.
  TestClock clock;
  *clock.step = std::chrono::seconds(1);
  a->set_backlog_clock(clock.now());
  a.frame();
  EXPECT_TRUE(mail::doc::is_message_present(a.doc, loaded[kBatch - 1].id.to_string()));
  EXPECT_FALSE(mail::doc::is_message_present(a.doc, loaded[kBatch].id.to_string()));
  EXPECT_TRUE(a->needs_idle_sync());
  a.frame();
  EXPECT_TRUE(mail::doc::is_message_present(a.doc, loaded[kBatch].id.to_string()));
  EXPECT_FALSE(mail::doc::is_message_present(a.doc, loaded[kBatch + 1].id.to_string()));

  const base::Uuid trashed = loaded.back().id;
  a.write([&](mail::MailState& s) {
    s.apply_message_command(a.doc, trashed, mail::MessageCommand::Delete);
  });
  EXPECT_EQ(a->state().read([&](const mail::MailState& s) { return s.store().get(trashed); }),
            nullptr);
  EXPECT_FALSE(mail::doc::is_message_present(a.doc, trashed.to_string()));

  // A clock that stands still never spends an idle frame's share: the rest is seeded at once.
  *clock.step = {};
  a.frame();
  EXPECT_FALSE(a->needs_idle_sync());
  for (const mail::MailMessage& m : loaded) {
    const std::string text = m.id.to_string();
    EXPECT_EQ(mail::doc::message_read(a.doc, text), m.read);
    EXPECT_EQ(mail::doc::message_starred(a.doc, text), m.starred);
    EXPECT_EQ(mail::doc::message_folder(a.doc, text), m.folder);
  }
}

TEST(Pump, AStatusShowsForThreeAndAHalfSecondsFromTheFrameThatSawIt) {
  auto a = make_app(state_fixture::state_of({}, kMe), false);
  a.frame();
  a.write([](mail::MailState& s) { s.status = "Archived 2 messages"; });
  const auto seen_at = a.now;
  a.frame();
  EXPECT_EQ(a->status_expiry(), seen_at + mail::app::kStatusLifetime);
  EXPECT_TRUE(a->needs_idle_sync());
  EXPECT_EQ(a->next_wakeup(), seen_at + mail::app::kStatusLifetime);
  a.now = seen_at + 3499ms;
  a.frame();
  EXPECT_EQ(a.status(), "Archived 2 messages");
  // Writing the same text again does not restart the time; a different one does.
  a.write([](mail::MailState& s) { s.status = "Archived 2 messages"; });
  a.now = seen_at + 3500ms;
  a.frame();
  EXPECT_EQ(a.status(), std::nullopt);
  EXPECT_FALSE(a->needs_idle_sync());
}

TEST(Pump, TheWakeUpTickIsFixedForTheFrameAndEarlierThanAStatusExpiry) {
  auto a = make_app(state_fixture::state_of({}, kMe));
  a.frame();  // sends the first requests: busy, and "Syncing…" is seen
  const auto frame_at = a.now;
  a.frame(2000ms);
  EXPECT_EQ(a->next_wakeup(), frame_at + mail::app::kWakeTick);
  EXPECT_EQ(a->next_wakeup(), frame_at + mail::app::kWakeTick);
  EXPECT_TRUE(a->needs_animation_frame());
}

TEST(Pump, TheAutomaticRefreshWaitsFiveMinutesAfterTheFirstCheck) {
  auto a = make_app(state_fixture::state_of({}, kMe));
  a.frame();
  const auto first = a.sent();
  for (const auto& c : first) {
    a.answer(mail::EngineEvent::Finished{c.request(), c.kind()});
  }
  a.frame();  // the events end both requests; the first check only records the minute
  EXPECT_TRUE(a.sent().empty());
  EXPECT_EQ(a->last_auto_sync(), mail::unix_minutes());
  a->set_last_auto_sync(mail::unix_minutes() - 4);
  a.frame();
  EXPECT_TRUE(a.sent().empty());
  a->set_last_auto_sync(mail::unix_minutes() - 5);
  a.frame();
  EXPECT_EQ(kinds(a.sent()), std::vector{CommandKind::Refresh});
  EXPECT_EQ(a.status(), "Syncing…");
}

// A save that keeps failing is tried at most once a second and logged once, not written out
// sixty times a second.
TEST(Pump, AFailingActiveAccountSaveIsRetriedOnceASecond) {
  test_support::TempDir dir;
  std::ofstream(dir / "not-a-folder") << "x";
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", (dir / "not-a-folder").c_str()};
  mail::AccountList accounts = state_fixture::accounts_for(kMe);
  accounts.entries.push_back(mail::AccountEntry::make(state_fixture::account("two@example.test")));
  auto a = make_app(mail::MailState(std::move(accounts), nullptr), false, std::nullopt);
  base::log::Capture log;
  a.frame();
  a.write([](mail::MailState& s) { s.set_active_account(1); });

  auto attempt_seen = [&] {
    const bool seen = a.status().has_value();
    a.write([](mail::MailState& s) { s.status.reset(); });
    return seen;
  };
  // The write goes to the background writer; its failure comes back to a later frame.
  a.frame(400ms);
  a->finish_file_writes();
  ASSERT_TRUE(a.status().has_value());
  EXPECT_TRUE(a.status()->starts_with("Selected account, but could not save that preference: "))
      << *a.status();
  EXPECT_TRUE(attempt_seen());
  a.frame(400ms);
  a.frame(200ms);
  a->finish_file_writes();
  EXPECT_FALSE(attempt_seen());
  a.frame();  // a second after the first attempt
  a->finish_file_writes();
  EXPECT_TRUE(attempt_seen());
  std::size_t logged = 0;
  for (const auto& r : log.records())
    logged += r.message == "mail: could not save the active account";
  EXPECT_EQ(logged, 1u);
}

TEST(Pump, TheDocumentIsLaidOverTheStoreOnlyWhenEitherChanged) {
  auto a = make_app(state_fixture::state_of({{1, 100}, {2, 200}}, kMe), false);
  a.frame();
  const auto applies = a->document_applies();
  for (int i = 0; i < 5; ++i) a.frame();
  EXPECT_EQ(a->document_applies(), applies);

  // A change in the document shows on the next frame, as it would without the skip.
  mail::doc::set_message_read(a.doc, id(2).to_string(), true);
  a.frame();
  EXPECT_EQ(a->document_applies(), applies + 1);
  EXPECT_TRUE(a->state().read([](const mail::MailState& s) { return s.store().get(id(2))->read; }));

  // So does a store change that the document overrides.
  a.write([](mail::MailState& s) { s.store().set_read(id(2), false); });
  a.frame();
  EXPECT_EQ(a->document_applies(), applies + 2);
  EXPECT_TRUE(a->state().read([](const mail::MailState& s) { return s.store().get(id(2))->read; }));
}

TEST(Pump, TheWelcomeButtonIsTakenByTheNextFrame) {
  auto a = make_app(mail::MailState(mail::AccountList{}, nullptr), false);
  EXPECT_TRUE(a->shows_welcome());
  EXPECT_TRUE(a->welcome().perform_semantic_action({"mail.add-account", {}}, a.doc));
  EXPECT_TRUE(a->welcome().activated());
  a.frame();
  EXPECT_FALSE(a->welcome().activated());
}

}  // namespace
