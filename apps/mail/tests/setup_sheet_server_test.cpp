// Adding an account the way a user does on first run, against a loopback Dovecot and aiosmtpd
// trusted through SSL_CERT_FILE: the welcome button opens the sheet, the form is filled through
// its semantic actions, and Save & verify either writes the account and syncs its Inbox or
// shows the server's refusal under the form and writes nothing.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/mail_app.hpp"
#include "document/document.hpp"
#include "dovecot_fixture.hpp"
#include "identity/account_store.hpp"
#include "identity/secret_vault.hpp"
#include "smtp_fixture.hpp"
#include "support/poll.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

using namespace std::chrono_literals;

class FirstRunSetup : public ::testing::Test {
 protected:
  // The servers are shared by every test in the suite: one IMAP user whose Inbox is seeded with a
  // single message before the server starts, and an SMTP fixture.
  static void SetUpTestSuite() {
    dovecot_ = std::make_unique<mail_test::Dovecot>(
        mail_test::Dovecot::Options{.users = {"alice:secret"}});
    dovecot_->seed("alice", "INBOX",
                   {{1, mail_test::sample_message("seed-1@a.test", "Welcome aboard"), ""}});
    dovecot_->start();
    smtp_ = std::make_unique<mail_test::Smtp>(120);
  }
  static void TearDownTestSuite() {
    smtp_.reset();
    dovecot_.reset();
  }

  // One UI frame: the app syncs the document at the current time, and each test waits for
  // background results through these frames.
  void frame() { app_->sync(doc_, zelk_ui::SyncContext{zelk_ui::Clock::now(), 0}); }
  template <class F>
  bool frames_until(F&& done, std::chrono::seconds limit) {
    // Runs frame every 16 ms until done holds or the limit passes, and reports whether done held.
    return test_support::repeat_until([&] { frame(); }, done, limit, 16ms);
  }
  bool act(const std::string& address, std::variant<zelk_ui::Invocation, zelk_ui::SetValue> kind =
                                           zelk_ui::Invocation::Activate) {
    return app_->perform_semantic_action({address, std::move(kind)}, doc_);
  }
  // Field indexes follow the sheet's order; hosts are localhost and the ports are the running
  // fixtures', and the email address is set after the server fields.
  void fill_form(const std::string& password) {
    const std::vector<std::pair<int, std::string>> values = {
        {0, "Alice Tester"},
        {4, "localhost"},
        {5, std::to_string(dovecot_->port())},
        {6, "localhost"},
        {7, std::to_string(smtp_->port())},
        {1, "alice@a.test"},
        {2, "alice"},
        {3, password},
    };
    for (const auto& [field, value] : values) {
      // Every SetValue must be accepted; the field index is printed on failure.
      ASSERT_TRUE(act(fmt::format("mail.setup:field:{}", field), zelk_ui::SetValue{value}))
          << field;
    }
  }
  // A fresh app on the empty config root shows the welcome screen; activating add-account and one
  // frame open the sheet.
  void start_first_run() {
    app_ = mail::app::MailApp::create();
    ASSERT_TRUE(app_->shows_welcome());
    ASSERT_TRUE(act("mail.add-account"));
    frame();
    ASSERT_TRUE(app_->setup().is_open());
  }
  // Reads the email accounts back from disk under this test's config root, not from the app's
  // memory.
  std::vector<std::string> stored_ids() const {
    std::vector<std::string> ids;
    for (const auto& r : zelk_identity::AccountStore::load_in(root_.path())
                             .list(zelk_identity::AccountTypeId::from("email"))) {
      ids.push_back(r.id.text);
    }
    return ids;
  }

  static inline std::unique_ptr<mail_test::Dovecot> dovecot_;
  static inline std::unique_ptr<mail_test::Smtp> smtp_;
  test_support::TempDir root_;
  // Members are built in declaration order, so the config root points at this test's temp dir and
  // TLS trusts the test CA before any app is created.
  test_support::ScopedEnv config_root_{"ZELK_CONFIG_ROOT", root_.path().c_str()};
  test_support::ScopedEnv trust_{"SSL_CERT_FILE",
                                 test_support::test_certificates().ca_cert.c_str()};
  zelk_document::Document doc_;
  // Declared last, so it is destroyed before the environment variables are restored.
  std::unique_ptr<mail::app::MailApp> app_;
};

TEST_F(FirstRunSetup, AVerifiedAccountIsSavedShownAndItsInboxSyncs) {
  start_first_run();
  fill_form("secret");
  ASSERT_TRUE(act("mail.setup:save"));
  // Save returns at once with verification running in the background; the sheet closes only after
  // it succeeds.
  ASSERT_TRUE(app_->setup().verification_running());
  ASSERT_TRUE(frames_until([&] { return !app_->setup().is_open(); }, 60s))
      << app_->setup().status().value_or("");

  EXPECT_EQ(stored_ids(), std::vector<std::string>{"alice@a.test"});
  const auto vault = zelk_identity::SecretVault::open_in(root_.path());
  ASSERT_TRUE(vault.get("alice@a.test"));
  EXPECT_EQ(vault.get("alice@a.test")->text, "secret");
  EXPECT_FALSE(app_->shows_welcome());

  // Syncing is separate from saving: wait until the store holds the one seeded message.
  ASSERT_TRUE(frames_until(
      [&] {
        return app_->state().read([](const mail::MailState& s) { return s.store().size() == 1; });
      },
      60s));
  const auto tree = app_->accessibility();
  ASSERT_TRUE(tree);
  const std::string json = zelk_ui::access_tree_json(*tree);
  EXPECT_NE(json.find("Alice Tester"), std::string::npos) << "the sidebar shows the account";
  EXPECT_NE(json.find("Welcome aboard"), std::string::npos) << "its Inbox synced";
  // The password must not appear anywhere in the accessibility tree.
  EXPECT_EQ(json.find("secret"), std::string::npos);
}

TEST_F(FirstRunSetup, AWrongPasswordShowsTheRefusalUnderTheFormAndSavesNothing) {
  start_first_run();
  fill_form("not-the-password");
  ASSERT_TRUE(act("mail.setup:save"));
  // Waits for verification to finish rather than for the sheet to close, since a refusal keeps the
  // sheet open.
  ASSERT_TRUE(frames_until([&] { return !app_->setup().verification_running(); }, 60s));
  EXPECT_TRUE(app_->setup().is_open());
  EXPECT_EQ(app_->setup().status(),
            "IMAP login failed: authentication failed — check the username and password");
  EXPECT_TRUE(stored_ids().empty());
  // Neither the account file nor the vault gains an entry.
  EXPECT_FALSE(zelk_identity::SecretVault::open_in(root_.path()).get("alice@a.test"));
  const std::string json = zelk_ui::access_tree_json(*app_->accessibility());
  EXPECT_EQ(json.find("not-the-password"), std::string::npos);
}

}  // namespace
