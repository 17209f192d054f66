// The whole application against a loopback Dovecot: one account written through the project's
// own identity code into a temporary configuration root, the server trusted through
// SSL_CERT_FILE, frames driven until the first sync lands, then the server taken away.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "accounts/account_persistence.hpp"
#include "app/mail_app.hpp"
#include "document/document.hpp"
#include "dovecot_fixture.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSeeded = 60;
constexpr std::size_t kNewest = 50;

struct Driver {
  mail::app::MailApp& app;
  zelk_document::Document doc;
  zelk_ui::Instant now = zelk_ui::Clock::now();

  void frame() {
    app.sync(doc, zelk_ui::SyncContext{now, 0});
    now = zelk_ui::Clock::now();
  }
  std::optional<std::string> status() {
    return app.state().read([](const mail::MailState& s) { return s.status; });
  }
  // Frames until `done` holds or the limit passes; polls, never sleeps past a frame.
  template <class F>
  bool frames_until(F&& done, std::chrono::seconds limit) {
    return test_support::repeat_until([&] { frame(); }, done, limit, 16ms);
  }
};

TEST(AppIntegration, TheFirstFramesSyncTheInboxAndALostServerEndsInAStatus) {
  std::optional<mail_test::Dovecot> server(std::in_place);
  std::vector<mail_test::SeedMessage> seed;
  for (std::uint32_t uid = 1; uid <= kSeeded; ++uid) {
    seed.push_back({uid,
                    mail_test::sample_message(
                        fmt::format("m{}@a.test", uid), fmt::format("Message {}", uid),
                        fmt::format("Mon, 02 Mar 2026 {:02}:{:02}:00 +0000", uid / 60, uid % 60)),
                    ""});
  }
  server->seed("alice", "INBOX", seed);
  server->start();

  test_support::TempDir root;
  test_support::ScopedEnv config_root{"ZELK_CONFIG_ROOT", root.path().c_str()};
  test_support::ScopedEnv trust{"SSL_CERT_FILE", test_support::test_certificates().ca_cert.c_str()};
  mail::AccountList accounts;
  accounts.upsert(mail::AccountEntry::make(server->account("alice")));
  ASSERT_TRUE(mail::persist_account_change(accounts, root.path()));

  auto app = mail::app::MailApp::create();
  ASSERT_TRUE(app->has_engine());
  Driver d{*app, {}};
  d.frame();
  EXPECT_EQ(d.status(), "Syncing…");
  EXPECT_EQ(app->pending_request_count(), 2u);  // Connect, then Refresh of the Inbox
  EXPECT_TRUE(app->engine_busy());

  ASSERT_TRUE(d.frames_until([&] { return !app->engine_busy(); }, 60s)) << d.status().value_or("");
  EXPECT_EQ(d.status(), fmt::format("Synced {} messages", kNewest));
  app->state().read([](const mail::MailState& s) {
    EXPECT_EQ(s.store().size(), kNewest);
    for (const auto& id : s.store().order()) {
      const mail::MailMessage* m = s.store().get(id);
      ASSERT_NE(m, nullptr);
      // The newest fifty: uids 11 to 60.
      EXPECT_GE(std::stoi(m->subject.substr(std::string("Message ").size())), 11) << m->subject;
    }
  });
  const std::string log = server->client_log("alice");
  EXPECT_NE(log.find("SELECT"), std::string::npos) << log;

  // The server is killed while a refresh runs (connecting, fetching or just done): whatever
  // the moment, the request ends and a status line says how.
  ASSERT_TRUE(app->sync_current_account());
  server.reset();
  ASSERT_TRUE(d.frames_until([&] { return !app->engine_busy(); }, 60s));
  EXPECT_TRUE(d.status().has_value());

  // With the server gone for good the next refresh fails in words, not in a hang.
  ASSERT_TRUE(app->sync_current_account());
  ASSERT_TRUE(d.frames_until([&] { return !app->engine_busy(); }, 60s));
  const std::string failure = d.status().value_or("");
  EXPECT_TRUE(failure.starts_with("fetch: ")) << failure;
}

const zelk_ui::AccessNode* find_role(const zelk_ui::AccessNode& node, zelk_ui::AccessRole role) {
  if (node.role() == role) return &node;
  for (const zelk_ui::AccessNode& child : node.children()) {
    if (const auto* hit = find_role(child, role)) return hit;
  }
  return nullptr;
}

// With the server unreachable at start the Inbox is not shown as an empty folder: the list says
// it could not be loaded and why, under a failure toast. The first sync that succeeds (here after
// the user corrected the port) replaces that with the mail.
TEST(AppIntegration, AnUnreachableServerAtStartIsShownAsAFailureNotAnEmptyInbox) {
  mail_test::Dovecot server;
  server.seed("alice", "INBOX", {{1, mail_test::sample_message("m1@a.test", "Hello"), ""}});
  server.start();
  test_support::TempDir root;
  test_support::ScopedEnv config_root{"ZELK_CONFIG_ROOT", root.path().c_str()};
  test_support::ScopedEnv trust{"SSL_CERT_FILE", test_support::test_certificates().ca_cert.c_str()};
  mail::StoredConfig account = server.account("alice");
  const std::uint16_t live_port = account.imap_port;
  account.imap_port = static_cast<std::uint16_t>(test_support::free_port());  // nothing listens
  mail::AccountList accounts;
  accounts.upsert(mail::AccountEntry::make(account));
  ASSERT_TRUE(mail::persist_account_change(accounts, root.path()));

  auto app = mail::app::MailApp::create();
  Driver d{*app, {}};
  d.frame();
  ASSERT_TRUE(d.frames_until([&] { return !app->engine_busy(); }, 60s));
  const auto line = app->state().read([](const mail::MailState& s) { return s.status; });
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->starts_with("fetch: ")) << *line;
  EXPECT_EQ(mail::app::status_toast_kind(*line), zelk_ui::ToastKind::Error) << *line;
  auto tree = app->accessibility();
  ASSERT_TRUE(tree);
  const zelk_ui::AccessNode* list = find_role(*tree, zelk_ui::AccessRole::List);
  ASSERT_NE(list, nullptr);
  const std::string said = list->description().value_or("");
  EXPECT_TRUE(said.starts_with("Couldn’t load Inbox: fetch: ")) << said;

  app->state().write([&](mail::MailState& s) {
    s.change_accounts(
        [&](mail::AccountList& edited) { edited.entries.front().config.imap_port = live_port; });
  });
  ASSERT_TRUE(app->sync_current_account());
  ASSERT_TRUE(d.frames_until([&] { return !app->engine_busy(); }, 60s));
  EXPECT_EQ(d.status(), "Synced 1 messages");
  tree = app->accessibility();
  list = find_role(*tree, zelk_ui::AccessRole::List);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->description(), std::nullopt);
  std::vector<std::string> items;
  for (const zelk_ui::AccessNode& n : list->children()) {
    if (n.role() == zelk_ui::AccessRole::ListItem) items.push_back(n.label());
  }
  EXPECT_EQ(items, std::vector<std::string>{"Sender: Hello"});
}

}  // namespace
