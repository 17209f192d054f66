// The whole client end to end against a loopback Dovecot and aiosmtpd, from first run to removing
// the account, in a temporary configuration root. Every step the server should follow is checked
// on the server through a second, independent IMAP connection (Python's imaplib), not only in
// the window.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "accounts/account_persistence.hpp"
#include "app/mail_app.hpp"
#include "base/atomic_file.hpp"
#include "doc/draft_store.hpp"
#include "document/document.hpp"
#include "dovecot_fixture.hpp"
#include "formats/mail_operation.hpp"
#include "identity/account_store.hpp"
#include "smtp_fixture.hpp"
#include "support/poll.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A second IMAP client: prints the flags of the message with a subject (but \Recent, which only
// says this is the first session to see it), its bytes as stored ("raw"), or the subjects of a
// mailbox, one per line.
constexpr std::string_view kProbe = R"PY(
import imaplib, ssl, sys
port, user, password, cafile, command, mailbox = sys.argv[1:7]
ctx = ssl.create_default_context(cafile=cafile)
imap = imaplib.IMAP4_SSL("localhost", int(port), ssl_context=ctx)
imap.login(user, password)
imap.select(mailbox, readonly=True)
typ, data = imap.uid("SEARCH", None, "ALL")
for uid in data[0].split():
    typ, parts = imap.uid("FETCH", uid, "(FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])")
    flags = imaplib.ParseFlags(parts[0][0]) if parts and parts[0] else ()
    subject = parts[0][1].decode().strip().removeprefix("Subject: ")
    if command == "subjects":
        print(subject)
    elif subject == sys.argv[7] and command == "raw":
        typ, whole = imap.uid("FETCH", uid, "(BODY.PEEK[])")
        sys.stdout.buffer.write(whole[0][1])
    elif subject == sys.argv[7]:
        print(" ".join(sorted(f.decode() for f in flags if f != b"\\Recent")))
imap.logout()
)PY";

struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dovecot_.seed(
        "alice", "INBOX",
        {{1, mail_test::sample_message("kickoff@a.test", "Project kickoff"), ""},
         {2, mail_test::sample_message("lunch@a.test", "Lunch", "Mon, 02 Mar 2026 09:00:00 +0000"),
          ""}});
    dovecot_.start();
    ASSERT_TRUE(base::write_file_atomically(probe_.path() / "probe.py", std::string(kProbe)));
  }

  // What the second connection sees.
  std::string server(const std::string& command, const std::string& mailbox,
                     const std::string& subject = "") {
    const std::string cmd =
        fmt::format("/usr/bin/python3 {} {} alice secret {} {} {} '{}' 2>&1",
                    (probe_.path() / "probe.py").string(), dovecot_.port(),
                    test_support::test_certificates().ca_cert.string(), command, mailbox, subject);
    std::unique_ptr<FILE, PipeCloser> pipe(popen(cmd.c_str(), "r"));
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  void frame() { app_->sync(doc_, zelk_ui::SyncContext{zelk_ui::Clock::now(), 0}); }
  template <class F>
  bool frames_until(F&& done, std::chrono::seconds limit = 60s) {
    return test_support::repeat_until([&] { frame(); }, done, limit, 16ms);
  }
  bool idle() {
    return frames_until([&] { return !app_->engine_busy(); });
  }
  bool act(const std::string& address, std::variant<zelk_ui::Invocation, zelk_ui::SetValue> kind =
                                           zelk_ui::Invocation::Activate) {
    return app_->perform_semantic_action({address, std::move(kind)}, doc_);
  }
  std::optional<std::string> status() {
    return app_->state().read([](const mail::MailState& s) { return s.status; });
  }
  std::optional<base::Uuid> loaded(const std::string& subject) {
    return app_->state().read([&](const mail::MailState& s) -> std::optional<base::Uuid> {
      for (const auto& id : s.store().order()) {
        if (s.store().get(id)->subject == subject) return id;
      }
      return std::nullopt;
    });
  }
  // Alice's account as saved by an earlier run, so the window starts on it.
  void saved_account() {
    mail::StoredConfig account = dovecot_.account("alice");
    account.smtp_host = "localhost";
    account.smtp_port = static_cast<std::uint16_t>(smtp_.port());
    mail::AccountList accounts;
    accounts.upsert(mail::AccountEntry::make(account));
    ASSERT_TRUE(mail::persist_account_change(accounts, root_.path()));
  }
  // The window closed and opened again on the same configuration root and document.
  void restart() {
    app_.reset();
    app_ = mail::app::MailApp::create();
  }
  std::optional<mail::FolderRole> folder_of(const std::string& subject) {
    const auto id = loaded(subject);
    if (!id) return std::nullopt;
    return app_->state().read([&](const mail::MailState& s) { return s.store().get(*id)->folder; });
  }
  std::vector<std::string> stored_accounts() const {
    std::vector<std::string> ids;
    for (const auto& r : zelk_identity::AccountStore::load_in(root_.path())
                             .list(zelk_identity::AccountTypeId::from("email"))) {
      ids.push_back(r.id.text);
    }
    return ids;
  }

  mail_test::Dovecot dovecot_{mail_test::Dovecot::Options{.users = {"alice:secret"}}};
  mail_test::Smtp smtp_{200};
  test_support::TempDir probe_;
  test_support::TempDir root_;
  test_support::ScopedEnv config_root_{"ZELK_CONFIG_ROOT", root_.path().c_str()};
  test_support::ScopedEnv trust_{"SSL_CERT_FILE",
                                 test_support::test_certificates().ca_cert.c_str()};
  zelk_document::Document doc_;
  std::unique_ptr<mail::app::MailApp> app_;
};

TEST_F(EndToEnd, FromFirstRunToRemovingTheAccount) {
  // First run: the welcome screen, and the account added through the sheet.
  app_ = mail::app::MailApp::create();
  ASSERT_TRUE(app_->shows_welcome());
  ASSERT_TRUE(act("mail.add-account"));
  frame();
  ASSERT_TRUE(app_->setup().is_open());
  const std::vector<std::pair<int, std::string>> form = {{0, "Alice Tester"},
                                                         {4, "localhost"},
                                                         {5, std::to_string(dovecot_.port())},
                                                         {6, "localhost"},
                                                         {7, std::to_string(smtp_.port())},
                                                         {1, "alice@a.test"},
                                                         {2, "alice"},
                                                         {3, "secret"}};
  for (const auto& [field, value] : form) {
    ASSERT_TRUE(act(fmt::format("mail.setup:field:{}", field), zelk_ui::SetValue{value}));
  }
  ASSERT_TRUE(act("mail.setup:save"));
  ASSERT_TRUE(frames_until([&] { return !app_->setup().is_open(); }))
      << app_->setup().status().value_or("");
  EXPECT_EQ(stored_accounts(), std::vector<std::string>{"alice@a.test"});

  // Sync: both Inbox messages arrive.
  ASSERT_TRUE(frames_until([&] { return loaded("Project kickoff") && loaded("Lunch"); }))
      << status().value_or("");
  ASSERT_TRUE(idle());
  const base::Uuid kickoff = *loaded("Project kickoff");
  EXPECT_EQ(server("flags", "INBOX", "Project kickoff"), "");

  // Open: the read flag reaches the server.
  const std::string open =
      base::json::to_text(mail::MailOperation{mail::operation::RevealMessage{kickoff.to_string()}});
  ASSERT_EQ(app_->resolve_operation_message(1, zelk_ui::AccessLevel::Mutable, "mail.operation",
                                            open, doc_),
            zelk_ui::StartResult{zelk_ui::OperationDone{}});
  ASSERT_TRUE(idle());
  EXPECT_EQ(server("flags", "INBOX", "Project kickoff"), "\\Seen");

  // Star.
  app_->state().write([&](mail::MailState& s) { s.toggle_star(doc_, kickoff); });
  app_->apply_queued_operations();
  ASSERT_TRUE(idle());
  EXPECT_EQ(server("flags", "INBOX", "Project kickoff"), "\\Flagged \\Seen");

  // Archive: the message moves on the server.
  app_->state().write(
      [&](mail::MailState& s) { s.move_message(doc_, kickoff, mail::FolderRole::Archive); });
  app_->apply_queued_operations();
  ASSERT_TRUE(idle());
  EXPECT_EQ(server("subjects", "INBOX"), "Lunch");
  EXPECT_EQ(server("subjects", "Archive"), "Project kickoff");

  // Reply and send: the SMTP server receives it and Sent shows it.
  const std::string reply =
      base::json::to_text(mail::MailOperation{mail::operation::Reply{kickoff.to_string()}});
  ASSERT_EQ(app_->admit_operation(zelk_ui::AccessLevel::Mutable, "mail.operation", reply, doc_),
            zelk_ui::AdmitResult{true});
  ASSERT_TRUE(app_->composer().is_open());
  EXPECT_EQ(app_->composer().draft().subject, "Re: Project kickoff");
  app_->send_message();
  ASSERT_TRUE(frames_until([&] { return smtp_.message(1).has_value(); })) << status().value_or("");
  ASSERT_TRUE(idle());
  EXPECT_NE(smtp_.message(1)->second.find("Subject: Re: Project kickoff"), std::string::npos);
  EXPECT_TRUE(status().value_or("").starts_with("Delivered (")) << status().value_or("");
  const auto sent = loaded("Re: Project kickoff");
  ASSERT_TRUE(sent);
  EXPECT_EQ(
      app_->state().read([&](const mail::MailState& s) { return s.store().get(*sent)->folder; }),
      mail::FolderRole::Sent);

  // A draft saved before a restart comes back after it.
  app_->composer().prefill("bob@a.test", "Notes for Friday", "Bring the slides.");
  app_->save_draft(doc_);
  const std::string saved = doc_.save();
  app_.reset();
  auto reopened = zelk_document::Document::load(saved);
  ASSERT_TRUE(reopened);
  doc_ = std::move(*reopened);
  app_ = mail::app::MailApp::create();
  ASSERT_FALSE(app_->shows_welcome());
  frame();
  ASSERT_TRUE(idle());
  const std::string reveal =
      base::json::to_text(mail::MailOperation{mail::operation::RevealDraft{}});
  ASSERT_EQ(app_->admit_operation(zelk_ui::AccessLevel::Mutable, "mail.operation", reveal, doc_),
            zelk_ui::AdmitResult{true});
  ASSERT_TRUE(app_->composer().is_open());
  EXPECT_EQ(app_->composer().draft().subject, "Notes for Friday");
  EXPECT_EQ(app_->composer().draft().to, "bob@a.test");
  app_->composer().close();

  // Remove the account: the store forgets it and the welcome screen returns.
  app_->open_setup(0);
  ASSERT_TRUE(app_->setup().is_open());
  ASSERT_TRUE(act("mail.setup:remove"));
  ASSERT_TRUE(frames_until([&] { return app_->shows_welcome(); }, 10s));
  EXPECT_TRUE(stored_accounts().empty());
  // Nothing the client did removed mail from the server.
  EXPECT_EQ(server("subjects", "Archive"), "Project kickoff");
}

// A sent message is filed in the server's Sent folder, read and without its blind copies, as
// the very bytes delivered; a restarted window finds it there.
TEST_F(EndToEnd, ASentMessageIsFiledInSentAndOutlivesARestart) {
  saved_account();
  app_ = mail::app::MailApp::create();
  ASSERT_TRUE(frames_until([&] { return loaded("Lunch").has_value(); })) << status().value_or("");
  ASSERT_TRUE(idle());
  app_->composer().reset();
  ASSERT_TRUE(act("mail.compose:to", zelk_ui::SetValue{"bob@a.test"}));
  ASSERT_TRUE(act("mail.compose:bcc", zelk_ui::SetValue{"dave@a.test"}));
  ASSERT_TRUE(act("mail.compose:subject", zelk_ui::SetValue{"Minutes"}));
  ASSERT_TRUE(act("mail.compose:body", zelk_ui::SetValue{"Attached below."}));
  app_->send_message();
  ASSERT_TRUE(frames_until([&] { return status().value_or("").starts_with("Delivered"); }))
      << status().value_or("");
  EXPECT_TRUE(status()->ends_with(" bytes)")) << *status();
  ASSERT_TRUE(smtp_.message(1));
  EXPECT_NE(smtp_.message(1)->first.find("dave@a.test"), std::string::npos);

  EXPECT_EQ(server("flags", "Sent", "Minutes"), "\\Seen");
  const std::string filed = server("raw", "Sent", "Minutes");
  EXPECT_EQ(filed + "\n", smtp_.message(1)->second);
  EXPECT_EQ(filed.find("dave@a.test"), std::string::npos) << filed;

  restart();
  ASSERT_TRUE(idle());
  app_->state().write([](mail::MailState& s) { s.select_folder(mail::FolderRole::Sent); });
  ASSERT_TRUE(app_->sync_current_account());
  ASSERT_TRUE(frames_until([&] { return loaded("Minutes").has_value(); })) << status().value_or("");
  EXPECT_EQ(folder_of("Minutes"), mail::FolderRole::Sent);
}

// Unstar and archive while the server is down: the window shows it at once, and the server
// has it once it is back and the window refreshes, or after the window was closed and opened
// again in between.
TEST_F(EndToEnd, ChangesMadeWhileTheServerIsDownReachItWhenItIsBack) {
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "window reopened in between" : "same window");
    saved_account();
    app_ = mail::app::MailApp::create();
    const std::string subject = reopen ? "Lunch" : "Project kickoff";
    ASSERT_TRUE(frames_until([&] { return loaded(subject).has_value(); })) << status().value_or("");
    ASSERT_TRUE(idle());
    const base::Uuid id = *loaded(subject);
    app_->state().write([&](mail::MailState& s) { s.toggle_star(doc_, id); });
    app_->apply_queued_operations();
    ASSERT_TRUE(idle());
    ASSERT_EQ(server("flags", "INBOX", subject), "\\Flagged");

    dovecot_.stop();
    app_->state().write([&](mail::MailState& s) { s.toggle_star(doc_, id); });
    app_->apply_queued_operations();
    ASSERT_TRUE(idle());
    EXPECT_EQ(status(),
              "flag: connection refused — check the host and port; the change is kept and will "
              "be sent when the server can be reached");
    app_->state().write(
        [&](mail::MailState& s) { s.move_message(doc_, id, mail::FolderRole::Archive); });
    app_->apply_queued_operations();
    ASSERT_TRUE(idle());
    EXPECT_EQ(folder_of(subject), mail::FolderRole::Archive);

    if (reopen) restart();
    dovecot_.start();
    if (!reopen) {
      ASSERT_TRUE(app_->sync_current_account());
    }
    ASSERT_TRUE(frames_until([&] { return !app_->engine_busy(); }));
    EXPECT_EQ(server("flags", "Archive", subject), "");
    EXPECT_NE(server("subjects", "Archive").find(subject), std::string::npos);
    EXPECT_EQ(server("subjects", "INBOX").find(subject), std::string::npos);
    app_.reset();
  }
}

}  // namespace
