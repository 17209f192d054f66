// Sending from the window against a loopback Dovecot and aiosmtpd, with the account in a
// temporary configuration root: what the server receives (headers and envelope), what the window
// says, and that the draft the message came from is gone from Drafts afterwards.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "accounts/account_persistence.hpp"
#include "app/mail_app.hpp"
#include "doc/draft_store.hpp"
#include "document/document.hpp"
#include "dovecot_fixture.hpp"
#include "ingest/parse_message.hpp"
#include "smtp_fixture.hpp"
#include "support/poll.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "ui/launch/picker_answers.hpp"
#include "ui/services/scripted_picker.hpp"

namespace {

using namespace std::chrono_literals;

class SendFromTheWindow : public ::testing::Test {
 protected:
  SendFromTheWindow() {
    std::string raw =
        "From: \"Doe, Jane\" <jane@a.test>\r\nTo: alice@a.test\r\nSubject: Budget\r\n"
        "Date: Mon, 02 Mar 2026 10:00:00 +0000\r\nMessage-ID: <budget@a.test>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nNumbers inside\r\n";
    dovecot_.seed("alice", "INBOX", {{1, raw, ""}});
    dovecot_.start();
    mail::StoredConfig account = dovecot_.account("alice");
    account.smtp_host = "localhost";
    account.smtp_port = static_cast<std::uint16_t>(smtp_.port());
    mail::AccountList accounts;
    accounts.upsert(mail::AccountEntry::make(account));
    EXPECT_TRUE(mail::persist_account_change(accounts, root_.path()));
    app_ = mail::app::MailApp::create();
  }

  void frame() { app_->sync(doc_, zelk_ui::SyncContext{zelk_ui::Clock::now(), 0}); }
  template <class F>
  bool frames_until(F&& done, std::chrono::seconds limit) {
    return test_support::repeat_until([&] { frame(); }, done, limit, 16ms);
  }
  std::string status() {
    return app_->state().read([](const mail::MailState& s) { return s.status.value_or(""); });
  }
  void request(mail::AppRequest r) {
    app_->state().write([&](mail::MailState& s) { s.push_request(std::move(r)); });
    app_->apply_queued_operations();
  }
  bool act(std::string address, std::variant<zelk_ui::Invocation, zelk_ui::SetValue> kind =
                                    zelk_ui::Invocation::Activate) {
    return app_->perform_semantic_action({std::move(address), std::move(kind)}, doc_);
  }
  std::size_t count_in(mail::FolderRole role) {
    return app_->state().read([&](const mail::MailState& s) {
      std::size_t n = 0;
      for (const auto& id : s.store().order()) {
        const mail::MailMessage* m = s.store().get(id);
        if (m && m->folder == role) ++n;
      }
      return n;
    });
  }
  // Every test starts from the account's first sync, once the Inbox holds its messages.
  void wait_for_inbox() {
    ASSERT_TRUE(frames_until(
        [&] { return !app_->engine_busy() && count_in(mail::FolderRole::Inbox); }, 60s))
        << status();
  }
  base::Uuid first_message() {
    return app_->state().read([](const mail::MailState& s) { return s.store().order().front(); });
  }
  // Sends what the composer holds and waits for the window to say it was delivered.
  void send_and_wait() {
    ASSERT_TRUE(act("mail.compose:send"));
    EXPECT_EQ(status(), "Sending…");
    ASSERT_TRUE(frames_until([&] { return status().starts_with("Delivered ("); }, 60s)) << status();
    EXPECT_TRUE(status().ends_with(" bytes)")) << status();
  }
  // The envelope and bytes of the n-th message the server accepted.
  std::pair<std::string, std::string> received(int n) {
    test_support::poll_until([&] { return smtp_.message(n).has_value(); }, 10s);
    return smtp_.message(n).value_or(std::pair<std::string, std::string>{});
  }

  test_support::TempDir root_;
  test_support::ScopedEnv config_root_{"ZELK_CONFIG_ROOT", root_.path().c_str()};
  test_support::ScopedEnv trust_{"SSL_CERT_FILE",
                                 test_support::test_certificates().ca_cert.c_str()};
  mail_test::Dovecot dovecot_{mail_test::Dovecot::Options{.users = {"alice:secret"}}};
  mail_test::Smtp smtp_;
  zelk_document::Document doc_;
  std::unique_ptr<mail::app::MailApp> app_;
};

TEST_F(SendFromTheWindow, ASavedDraftGoesOutToEveryRecipientAndLeavesDrafts) {
  ASSERT_NO_FATAL_FAILURE(wait_for_inbox());

  request({mail::AppRequest::ComposeNew{}});
  ASSERT_TRUE(act("mail.compose:to", zelk_ui::SetValue{"Bob <bob@a.test>"}));
  ASSERT_TRUE(act("mail.compose:cc", zelk_ui::SetValue{"carol@a.test"}));
  ASSERT_TRUE(act("mail.compose:bcc", zelk_ui::SetValue{"dave@a.test"}));
  ASSERT_TRUE(act("mail.compose:subject", zelk_ui::SetValue{"Launch"}));
  ASSERT_TRUE(act("mail.compose:body", zelk_ui::SetValue{"See you there."}));
  ASSERT_TRUE(act("mail.compose:save"));
  frame();
  ASSERT_EQ(count_in(mail::FolderRole::Drafts), 1u);
  ASSERT_TRUE(app_->draft_message_id());
  request({mail::AppRequest::EditDraftMessage{*app_->draft_message_id()}});
  ASSERT_TRUE(app_->composer().is_open());

  send_and_wait();
  const auto [envelope, bytes] = received(1);
  for (const char* rcpt : {"bob@a.test", "carol@a.test", "dave@a.test"}) {
    EXPECT_NE(envelope.find(rcpt), std::string::npos) << rcpt << " in " << envelope;
  }
  EXPECT_NE(bytes.find("Subject: Launch"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("Bcc:"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("dave@a.test"), std::string::npos) << bytes;

  EXPECT_FALSE(app_->composer().is_open());
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(count_in(mail::FolderRole::Drafts), 0u);
  EXPECT_EQ(count_in(mail::FolderRole::Sent), 1u);
  EXPECT_EQ(mail::doc::load_draft(doc_), mail::DraftData{});
}

TEST_F(SendFromTheWindow, AReplyToANameWithACommaReachesItsSender) {
  ASSERT_NO_FATAL_FAILURE(wait_for_inbox());
  const auto budget = first_message();
  request({mail::AppRequest::Reply{budget}});
  ASSERT_TRUE(app_->composer().is_open());
  send_and_wait();
  const auto [envelope, bytes] = received(1);
  EXPECT_NE(envelope.find("\"rcpt_tos\": [\"jane@a.test\"]"), std::string::npos) << envelope;
  EXPECT_NE(bytes.find("Subject: Re: Budget"), std::string::npos) << bytes;
}

// A reply names its parent on the wire. Read back, as it arrives in an Inbox (this user's too
// when they are among the recipients) or from the server's Sent, it joins the parent's
// conversation instead of starting one of its own.
TEST_F(SendFromTheWindow, AReplyCarriesItsThreadOnTheWireAndJoinsItsConversation) {
  ASSERT_NO_FATAL_FAILURE(wait_for_inbox());
  const auto budget = first_message();
  request({mail::AppRequest::Reply{budget}});
  send_and_wait();
  const auto [envelope, bytes] = received(1);
  EXPECT_NE(bytes.find("\r\nIn-Reply-To: <budget@a.test>\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\r\nReferences: <budget@a.test>\r\n"), std::string::npos) << bytes;

  const auto conversation_of = [&](const base::Uuid& id) {
    return app_->state().read([&](const mail::MailState& s) {
      for (const mail::MailThread& thread : s.thread_view()) {
        if (std::find(thread.ids.begin(), thread.ids.end(), id) != thread.ids.end())
          return thread.key;
      }
      return std::string();
    });
  };
  // Our own copy, read back from the server's Sent under the id the delivered row took.
  app_->state().write([](mail::MailState& s) { s.select_folder(mail::FolderRole::Sent); });
  ASSERT_TRUE(app_->sync_current_account());
  ASSERT_TRUE(frames_until([&] { return status() == "Synced 1 messages"; }, 60s)) << status();
  ASSERT_EQ(count_in(mail::FolderRole::Sent), 1u) << "the server's copy did not replace the row";
  const auto sent = app_->state().read([](const mail::MailState& s) {
    for (const auto& id : s.store().order())
      if (s.store().get(id)->folder == mail::FolderRole::Sent) return id;
    return base::Uuid{};
  });
  EXPECT_EQ(conversation_of(sent), "budget@a.test");

  // The same bytes as they arrive in an Inbox.
  auto arrived = mail::ingest::parse_message(bytes, 0, mail::FolderRole::Inbox);
  ASSERT_TRUE(arrived);
  app_->state().write([&](mail::MailState& s) {
    s.store().upsert(*arrived);
    s.select_folder(mail::FolderRole::Inbox);
  });
  EXPECT_EQ(conversation_of(arrived->id), conversation_of(budget));
  EXPECT_EQ(conversation_of(budget), "budget@a.test");
}

// A send whose connection breaks before the server took the message is reported as failed: the
// composer stays open with what was written, and nothing lands in Sent.
TEST_F(SendFromTheWindow, ASendCutBeforeTheServerTookItKeepsTheComposer) {
  const auto& certs = test_support::test_certificates();
  test_support::ServerProcess cutting(
      {"/usr/bin/python3", (test_support::source_dir() / "tests/servers/hostile_smtp.py").string(),
       certs.server_cert.string(), certs.server_key.string(), "kill-mid-data"});
  mail::StoredConfig account = dovecot_.account("alice");
  account.smtp_host = "localhost";
  account.smtp_port = static_cast<std::uint16_t>(cutting.port());
  mail::AccountList accounts;
  accounts.upsert(mail::AccountEntry::make(account));
  ASSERT_TRUE(mail::persist_account_change(accounts, root_.path()));
  app_ = mail::app::MailApp::create();
  ASSERT_NO_FATAL_FAILURE(wait_for_inbox());

  request({mail::AppRequest::ComposeNew{}});
  ASSERT_TRUE(act("mail.compose:to", zelk_ui::SetValue{"bob@a.test"}));
  ASSERT_TRUE(act("mail.compose:subject", zelk_ui::SetValue{"Cut"}));
  ASSERT_TRUE(act("mail.compose:body", zelk_ui::SetValue{"Still here."}));
  ASSERT_TRUE(act("mail.compose:send"));
  ASSERT_TRUE(frames_until([&] { return !app_->engine_busy(); }, 60s)) << status();
  EXPECT_TRUE(status().starts_with("smtp: ")) << status();
  ASSERT_TRUE(app_->composer().is_open());
  EXPECT_EQ(app_->composer().draft().subject, "Cut");
  EXPECT_EQ(app_->composer().draft().body, "Still here.");
  EXPECT_EQ(count_in(mail::FolderRole::Sent), 0u);
}

// A file picked while composing travels with the message: staged in the configuration root's
// blob store, read back and verified by the engine, and delivered as an attachment part.
TEST_F(SendFromTheWindow, APickedAttachmentGoesOutWithTheMessage) {
  ASSERT_NO_FATAL_FAILURE(wait_for_inbox());
  zelk_ui::launch::PickerAnswers answers;
  const zelk_ui::portal::ScriptedPicker scripted(answers);
  const auto picked = root_.path() / "agenda.txt";
  std::ofstream(picked) << "Agenda: launch review";

  request({mail::AppRequest::ComposeNew{}});
  ASSERT_TRUE(act("mail.compose:to", zelk_ui::SetValue{"bob@a.test"}));
  ASSERT_TRUE(act("mail.compose:subject", zelk_ui::SetValue{"Agenda"}));
  ASSERT_TRUE(act("mail.compose:body", zelk_ui::SetValue{"Attached."}));
  answers.push(picked);
  ASSERT_TRUE(act("mail.compose:attach"));
  ASSERT_TRUE(frames_until([&] { return status() == "Attached agenda.txt"; }, 10s)) << status();
  ASSERT_EQ(app_->composer().attachments().size(), 1u);

  send_and_wait();
  const auto [envelope, bytes] = received(1);
  EXPECT_NE(envelope.find("bob@a.test"), std::string::npos) << envelope;
  EXPECT_NE(bytes.find("agenda.txt"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("multipart/mixed"), std::string::npos) << bytes;
}

}  // namespace
