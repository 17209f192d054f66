// The engine thread and its backends: the records' keys and kinds, the event sequence of every
// command, the offline texts and the worker's life. The live cases run against a loopback
// Dovecot (integration label on the suite).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <span>
#include <stdexcept>
#include <thread>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "dovecot_fixture.hpp"
#include "engine/engine_handle.hpp"
#include "engine/offline_backend.hpp"
#include "imap/imap_operations.hpp"
#include "mail_connection/connection_failure.hpp"
#include "outgoing/outgoing_message.hpp"
#include "support/poll.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace mail::engine {
namespace {

using Events = std::vector<EngineEvent>;

MailMessage message_with_id(std::string id, FolderRole folder = FolderRole::Inbox) {
  MailMessage message;
  message.message_id = std::move(id);
  message.folder = folder;
  return message;
}

StoredConfig offline_account() {
  StoredConfig account;
  account.display_name = "Ann";
  account.email = "ann@a.test";
  return account;
}

DraftData simple_draft(std::string to = "bob@a.test") {
  DraftData draft;
  draft.to = std::move(to);
  draft.subject = "Hello";
  draft.body = "Hi Bob";
  return draft;
}

// Every event of one command, up to and including its Finished.
Events run(EngineHandle& engine, EngineCommand command) {
  const base::Uuid request = command.request();
  engine.commands.send(std::move(command));
  Events events;
  while (auto event = engine.events.recv_for(std::chrono::seconds(60))) {
    events.push_back(std::move(*event));
    if (const auto* done = std::get_if<EngineEvent::Finished>(&events.back().value);
        done && done->request == request)
      return events;
  }
  ADD_FAILURE() << "no Finished within the time limit";
  return events;
}

void expect_finished_last(const Events& events, const EngineCommand& command) {
  ASSERT_FALSE(events.empty());
  const auto* done = std::get_if<EngineEvent::Finished>(&events.back().value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->request, command.request());
  EXPECT_EQ(done->kind, command.kind());
  for (std::size_t i = 0; i + 1 < events.size(); ++i)
    EXPECT_FALSE(std::holds_alternative<EngineEvent::Finished>(events[i].value));
}

const EngineEvent::Failed* only_failure(const Events& events) {
  if (events.size() != 2) return nullptr;
  return std::get_if<EngineEvent::Failed>(&events.front().value);
}

TEST(EngineCommand, KindIsTheVariantIndexAndEveryCommandGetsItsOwnKey) {
  const StoredConfig account = offline_account();
  struct Case {
    std::string name;
    std::function<EngineCommand()> make;
    CommandKind kind;
  } cases[] = {
      {"connect", [&] { return EngineCommand::connect(account); }, CommandKind::Connect},
      {"refresh", [&] { return EngineCommand::refresh(account, FolderRole::Sent); },
       CommandKind::Refresh},
      {"set flags", [&] { return EngineCommand::set_flags(account, MailMessage{}); },
       CommandKind::SetFlags},
      {"move", [&] { return EngineCommand::move_to(account, MailMessage{}, FolderRole::Trash); },
       CommandKind::Move},
      {"purge", [&] { return EngineCommand::purge(account, MailMessage{}); }, CommandKind::Purge},
      {"send", [&] { return EngineCommand::send(account, DraftData{}); }, CommandKind::Send},
      {"oauth sign-in",
       [&] { return EngineCommand::oauth_sign_in("a@b", "a@b", oauth::MailProvider::Google); },
       CommandKind::OAuthSignIn},
  };
  for (const auto& c : cases) {
    const EngineCommand first = c.make();
    const EngineCommand second = c.make();
    EXPECT_EQ(first.kind(), c.kind) << c.name;
    EXPECT_EQ(static_cast<std::size_t>(first.kind()), first.value.index()) << c.name;
    EXPECT_NE(first.request(), second.request()) << c.name;
    EXPECT_EQ(first.request().bytes[6] >> 4, 4) << c.name << ": not a version-4 key";
  }
  EXPECT_EQ(static_cast<int>(CommandKind::Move), 3);
  EXPECT_EQ(static_cast<int>(CommandKind::OAuthSignIn), 6);
}

// Reports what it was told to, throws on Purge, and says when it is destroyed.
class ScriptedBackend final : public MailBackend {
 public:
  explicit ScriptedBackend(std::promise<void> gone) : gone_(std::move(gone)) {}
  ~ScriptedBackend() override { gone_.set_value(); }
  void execute(EngineCommand command, const EventSender& events) override {
    if (command.kind() == CommandKind::Purge) throw std::runtime_error("disk on fire");
    events.send({EngineEvent::Delivered{7, command.request(), {}, {}}});
  }
  std::string_view operation_name(CommandKind) const override { return "scripted"; }

 private:
  std::promise<void> gone_;
};

TEST(EngineWorker, AFaultyCommandFailsAloneAndDroppingTheHandleEndsTheThread) {
  std::promise<void> gone;
  auto ended = gone.get_future();
  {
    EngineHandle engine = spawn_engine_worker(std::make_unique<ScriptedBackend>(std::move(gone)));
    const auto purge = EngineCommand::purge(offline_account(), MailMessage{});
    const Events failed = run(engine, purge);
    expect_finished_last(failed, purge);
    const auto* failure = only_failure(failed);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, CommandKind::Purge);
    EXPECT_EQ(failure->op, "scripted");
    EXPECT_EQ(failure->message, "internal error: disk on fire");

    const auto connect = EngineCommand::connect(offline_account());
    const Events after = run(engine, connect);
    expect_finished_last(after, connect);
    EXPECT_EQ(after.size(), 2u) << "the thread did not survive the fault";
  }
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// Holds its first command until the engine is cancelled, and keeps the kinds it is handed to
// set aside.
class HoldingBackend final : public MailBackend {
 public:
  HoldingBackend(std::promise<void> holding, std::shared_ptr<std::vector<CommandKind>> aside,
                 std::chrono::milliseconds record_time)
      : holding_(std::move(holding)), aside_(std::move(aside)), record_time_(record_time) {}
  // As long as a slow disk takes to write the queued commands down.
  void record(std::span<const EngineCommand>) override {
    std::this_thread::sleep_for(record_time_);
  }
  void execute(EngineCommand, const EventSender&) override {
    holding_.set_value();
    while (!cancel_->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void set_aside(EngineCommand command) override { aside_->push_back(command.kind()); }
  std::string_view operation_name(CommandKind) const override { return "holding"; }
  std::shared_ptr<base::Cancellation> cancellation() const override { return cancel_; }

 private:
  std::promise<void> holding_;
  std::shared_ptr<std::vector<CommandKind>> aside_;
  std::chrono::milliseconds record_time_;
  std::shared_ptr<base::Cancellation> cancel_ = base::Cancellation::make();
};

// What is still queued when the engine stops is not run, but handed back in order, so that no
// change the user made is forgotten with the queue: also the changes still being written down
// when the shutdown begins, made just before the window closed.
TEST(EngineWorker, CommandsQueuedAtShutdownAreSetAsideInOrder) {
  for (const auto record_time : {std::chrono::milliseconds(0), std::chrono::milliseconds(100)}) {
    std::promise<void> holding;
    auto held = holding.get_future();
    auto aside = std::make_shared<std::vector<CommandKind>>();
    {
      EngineHandle engine = spawn_engine_worker(
          std::make_unique<HoldingBackend>(std::move(holding), aside, record_time));
      engine.commands.send(EngineCommand::refresh(offline_account(), FolderRole::Inbox));
      ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      engine.commands.send(EngineCommand::set_flags(offline_account(), MailMessage{}));
      // The intake takes it alone and is still writing it down when the others come and the
      // handle goes.
      std::this_thread::sleep_for(record_time / 5);
      engine.commands.send(
          EngineCommand::move_to(offline_account(), MailMessage{}, FolderRole::Archive));
      engine.commands.send(EngineCommand::purge(offline_account(), MailMessage{}));
    }
    EXPECT_EQ(*aside, (std::vector{CommandKind::SetFlags, CommandKind::Move, CommandKind::Purge}))
        << "writing down takes " << record_time.count() << " ms";
  }
}

class OfflineEngine : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  zelk_doc::BlobStore blobs = *zelk_doc::BlobStore::open(dir.path() / "blobs");
};

TEST_F(OfflineEngine, EveryCommandFailsWithWhatWasNotDone) {
  base::log::Capture log;
  EngineHandle engine = start_engine_with(std::unexpected(std::string("no runtime")), blobs);
  EXPECT_TRUE(log.contains(base::log::Level::warn, "mail::engine",
                           "mail: live engine unavailable, using offline backend"));

  const StoredConfig account = offline_account();
  const Contact sender = Contact::make(account.display_name, account.email);
  const auto built = outgoing::build_outgoing_message(blobs, sender, simple_draft());
  ASSERT_TRUE(built.has_value()) << built.error();
  const auto bad_build =
      outgoing::build_outgoing_message(blobs, sender, simple_draft("a@b\r\nX: y"));
  ASSERT_FALSE(bad_build.has_value());

  struct Case {
    std::string name;
    EngineCommand command;
    std::string op;
    std::string message;
  } cases[] = {
      {"connect", EngineCommand::connect(account), "offline",
       "IMAP is unavailable for ann@a.test; rebuild with the live mail backend to connect"},
      {"refresh", EngineCommand::refresh(account, FolderRole::Archive), "offline",
       "Cannot refresh Archive for ann@a.test while IMAP is offline"},
      {"set flags", EngineCommand::set_flags(account, MailMessage{}), "offline",
       "Local change saved; it was not synchronized to IMAP"},
      {"move", EngineCommand::move_to(account, MailMessage{}, FolderRole::Trash), "offline",
       "Local change saved; it was not synchronized to IMAP"},
      {"purge", EngineCommand::purge(account, MailMessage{}), "offline",
       "Local change saved; it was not synchronized to IMAP"},
      {"send that builds", EngineCommand::send(account, simple_draft()), "send",
       "SMTP is offline; validated " + std::to_string(built->size()) +
           " MIME bytes locally but did not send"},
      {"send that does not build", EngineCommand::send(account, simple_draft("a@b\r\nX: y")),
       "send", bad_build.error()},
      {"oauth", EngineCommand::oauth_sign_in("ann@a.test", "", oauth::MailProvider::Microsoft),
       "oauth", "OAuth sign-in for ann@a.test requires the live build"},
  };
  for (auto& c : cases) {
    const Events events = run(engine, c.command);
    expect_finished_last(events, c.command);
    const auto* failure = only_failure(events);
    ASSERT_NE(failure, nullptr) << c.name;
    EXPECT_EQ(failure->kind, c.command.kind()) << c.name;
    EXPECT_EQ(failure->request, c.command.request()) << c.name;
    EXPECT_EQ(failure->op, c.op) << c.name;
    EXPECT_EQ(failure->message, c.message) << c.name;
  }
}

constexpr std::string_view kKept =
    "; the change is kept and will be sent when the server can be reached";

const MailMessage* find_by_id(const std::vector<MailMessage>& messages, std::string_view id) {
  for (const MailMessage& m : messages)
    if (m.message_id == id) return &m;
  return nullptr;
}

// The settings of a live engine against `server`, keeping its waiting changes in
// `config/mail-pending-commands.json` under `dir`.
LiveSettings live_settings(const mail_test::Dovecot& server, const test_support::TempDir& dir,
                           imap::ImapLimits imap_limits = {}) {
  LiveSettings settings{std::make_shared<const zelk_net::TlsConfig>(server.trust()),
                        *zelk_doc::BlobStore::open(dir.path() / "blobs"),
                        imap_limits,
                        {},
                        {},
                        {},
                        dir.path() / "config" / "mail-pending-commands.json"};
  settings.credentials.vault_root = dir.path() / "config";
  settings.smtp.tls = server.trust();
  std::filesystem::create_directories(dir.path() / "config");
  return settings;
}

// A live engine on "mail-engine" with those settings.
EngineHandle start_live_engine(const mail_test::Dovecot& server, const test_support::TempDir& dir,
                               imap::ImapLimits imap_limits = {},
                               std::chrono::milliseconds change_retry = std::chrono::seconds(15)) {
  LiveSettings settings = live_settings(server, dir, imap_limits);
  settings.change_retry = change_retry;
  auto live = build_engine_runtime(std::move(settings));
  if (!live) throw std::runtime_error(live.error());
  return spawn_engine_worker(std::move(*live));
}

class LiveEngine : public ::testing::Test {
 protected:
  explicit LiveEngine(mail_test::Dovecot::Options options = {}) : server(std::move(options)) {}

  void SetUp() override {
    server.seed("alice", "INBOX", seeded_inbox);
    server.start();
    const auto& certs = test_support::test_certificates();
    std::filesystem::create_directories(dir.path() / "smtp");
    smtp.emplace(std::vector<std::string>{
        "/usr/bin/python3", (test_support::source_dir() / "tests/servers/smtp_server.py").string(),
        "--mode", "starttls", "--dir", (dir.path() / "smtp").string(), "--cert",
        certs.server_cert.string(), "--key", certs.server_key.string(), "--lifetime", "120"});
    engine.emplace(start_live({}));
  }

  EngineHandle start_live(imap::ImapLimits imap_limits) {
    return start_live_engine(server, dir, imap_limits);
  }

  // What a fresh refresh of the folder finds on the server.
  std::vector<MailMessage> on_server(FolderRole folder) {
    const Events events = run(*engine, EngineCommand::refresh(server.account("alice"), folder));
    const auto* synced = std::get_if<EngineEvent::Synced>(&events.front().value);
    if (synced == nullptr) {
      ADD_FAILURE() << "refresh of " << folder_key(folder) << " did not sync";
      return {};
    }
    return synced->messages;
  }

  std::filesystem::path pending_file() const {
    return dir.path() / "config" / "mail-pending-commands.json";
  }

  // Unstar and archive while the server is down; both wait, in order, in the file, and reach
  // the server with the next refresh, by the same engine or by one started anew.
  void changes_wait_for_the_server(bool restart) {
    const std::filesystem::path file = pending_file();
    const StoredConfig account = server.account("alice");
    MailMessage one = message_with_id("one@a.test");
    one.starred = false;
    server.stop();
    const EngineCommand changes[] = {EngineCommand::set_flags(account, one),
                                     EngineCommand::move_to(account, one, FolderRole::Archive)};
    for (const EngineCommand& command : changes) {
      const Events events = run(*engine, command);
      const auto* failure = only_failure(events);
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->message,
                "connection refused — check the host and port" + std::string(kKept));
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (restart) {
      engine.reset();
      engine.emplace(start_live({}));
    }
    server.start();
    const auto refreshed = run(*engine, EngineCommand::refresh(account, FolderRole::Inbox));
    ASSERT_TRUE(std::holds_alternative<EngineEvent::Synced>(refreshed.front().value));
    EXPECT_FALSE(std::filesystem::exists(file));
    const auto inbox = on_server(FolderRole::Inbox);
    EXPECT_EQ(find_by_id(inbox, "one@a.test"), nullptr);
    const auto archive = on_server(FolderRole::Archive);
    const MailMessage* archived = find_by_id(archive, "one@a.test");
    ASSERT_NE(archived, nullptr);
    EXPECT_FALSE(archived->starred);
  }

  // A relay in front of the server that breaks the connection at the first command containing
  // `word`: "lose-answer" once the server has answered it, "cut-answer" after `bytes` of the
  // answer.
  test_support::ServerProcess cutting_relay(std::string mode, std::string word,
                                            std::size_t bytes = 0) {
    const auto& certs = test_support::test_certificates();
    return test_support::ServerProcess(
        {"/usr/bin/python3",
         (test_support::source_dir() / "tests/servers/cutting_imap_relay.py").string(),
         certs.server_cert.string(), certs.server_key.string(), std::to_string(server.port()),
         std::move(mode), std::move(word), std::to_string(bytes)});
  }

  // Whether the stalling server receives a line containing `word` within half a minute.
  static bool received(test_support::ServerProcess& stalled, std::string_view word) {
    bool found = false;
    test_support::poll_until(
        [&] {
          for (const std::string& line : stalled.drain_lines())
            found |= line.find(word) != std::string::npos;
          return found;
        },
        std::chrono::seconds(30));
    return found;
  }

  std::vector<mail_test::SeedMessage> seeded_inbox = {
      {1, mail_test::sample_message("one@a.test", "One"), "F"},
      {2, mail_test::sample_message("two@a.test", "Two"), "S"}};
  test_support::TempDir dir;
  mail_test::Dovecot server;
  std::optional<test_support::ServerProcess> smtp;
  std::optional<EngineHandle> engine;
};

// The commands of the changes written in `file`, in order.
std::vector<std::string> commands_in(const std::filesystem::path& file) {
  std::vector<std::string> commands;
  const auto text = base::read_file(file, 1 << 20);
  if (!text) return commands;
  static const std::regex command(R"re("command"\s*:\s*"([a-z_]+)")re");
  for (auto it = std::sregex_iterator(text->begin(), text->end(), command);
       it != std::sregex_iterator(); ++it)
    commands.push_back((*it)[1].str());
  return commands;
}

// An Inbox holding a second copy of "two@a.test", which a purge sent twice would take too.
class LiveEngineWithTwins : public LiveEngine {
 protected:
  LiveEngineWithTwins() {
    seeded_inbox.push_back({3, mail_test::sample_message("two@a.test", "Two again"), "S"});
  }

  std::size_t copies_of_two() {
    std::size_t copies = 0;
    for (const MailMessage& m : on_server(FolderRole::Inbox))
      copies += m.message_id == "two@a.test";
    return copies;
  }
};

TEST_F(LiveEngine, EachCommandReportsItsOwnSequence) {
  const StoredConfig account = server.account("alice");

  const auto connect = EngineCommand::connect(account);
  const Events connected = run(*engine, connect);
  expect_finished_last(connected, connect);
  ASSERT_EQ(connected.size(), 3u);
  const auto* hello = std::get_if<EngineEvent::Connected>(&connected[0].value);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->email, "alice@a.test");
  const auto* listed = std::get_if<EngineEvent::FoldersListed>(&connected[1].value);
  ASSERT_NE(listed, nullptr);
  EXPECT_NE(std::find(listed->folders.begin(), listed->folders.end(), "Archive"),
            listed->folders.end());

  struct RefreshCase {
    FolderRole folder;
    std::size_t count;
  } refreshes[] = {{FolderRole::Inbox, 2}, {FolderRole::Junk, 0}};
  for (const auto& c : refreshes) {
    const auto refresh = EngineCommand::refresh(account, c.folder);
    const Events synced = run(*engine, refresh);
    expect_finished_last(synced, refresh);
    ASSERT_EQ(synced.size(), 2u);
    const auto* result = std::get_if<EngineEvent::Synced>(&synced[0].value);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->folder, c.folder);
    EXPECT_EQ(result->messages.size(), c.count);
  }

  MailMessage one = message_with_id("one@a.test");
  one.starred = true;
  const EngineCommand quiet[] = {
      EngineCommand::set_flags(account, one),
      EngineCommand::move_to(account, message_with_id("one@a.test"), FolderRole::Archive),
      EngineCommand::purge(account, message_with_id("two@a.test")),
  };
  for (const auto& command : quiet) {
    const Events events = run(*engine, command);
    expect_finished_last(events, command);
    EXPECT_EQ(events.size(), 1u) << "kind " << static_cast<int>(command.kind());
  }
}

TEST_F(LiveEngine, SendReportsTheSizeOfTheSubmittedMessage) {
  StoredConfig account = server.account("alice");
  account.smtp_host = "localhost";
  account.smtp_port = static_cast<std::uint16_t>(smtp->port());
  const auto send = EngineCommand::send(account, simple_draft());
  const Events events = run(*engine, send);
  expect_finished_last(events, send);
  ASSERT_EQ(events.size(), 2u);
  const auto* delivered = std::get_if<EngineEvent::Delivered>(&events[0].value);
  ASSERT_NE(delivered, nullptr);
  std::uintmax_t received = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "smtp"))
    if (entry.path().extension() == ".eml") received = entry.file_size();
  EXPECT_EQ(delivered->bytes, received);
}

TEST_F(LiveEngine, FailuresCarryTheCommandsOperationAndKind) {
  test_support::ScopedEnv no_client_id("ZELK_MAIL_MICROSOFT_CLIENT_ID", nullptr);
  StoredConfig no_password = server.account("alice");
  no_password.password.clear();
  StoredConfig wrong_password = server.account("alice");
  wrong_password.password = "wrong";

  struct Case {
    std::string name;
    EngineCommand command;
    std::string op;
    std::string message;
    FailureKind cause = FailureKind::Other;
  } cases[] = {
      {"send without a password", EngineCommand::send(no_password, simple_draft()), "smtp",
       "no password set for this account", FailureKind::Authentication},
      {"connect with a wrong password", EngineCommand::connect(wrong_password), "connect",
       "authentication failed — check the username and password", FailureKind::Authentication},
      {"move of an unknown message",
       EngineCommand::move_to(server.account("alice"), message_with_id("nope@a.test"),
                              FolderRole::Trash),
       "move", "message not found on the server"},
      {"flags of a message without an id",
       EngineCommand::set_flags(server.account("alice"), MailMessage{}), "flag",
       "message has no Message-ID to locate it on the server"},
      {"sign-in without a client id",
       EngineCommand::oauth_sign_in("ann@a.test", "", oauth::MailProvider::Microsoft), "oauth",
       "set ZELK_MAIL_MICROSOFT_CLIENT_ID to sign in", FailureKind::Authentication},
      {"connect to a port nobody listens on", EngineCommand::connect([] {
         StoredConfig account;
         account.email = "ann@a.test";
         account.password = "secret";
         account.imap_host = "localhost";
         account.imap_port = static_cast<std::uint16_t>(test_support::free_port());
         return account;
       }()),
       "connect", "connection refused — check the host and port", FailureKind::Refused},
  };
  for (auto& c : cases) {
    const Events events = run(*engine, c.command);
    expect_finished_last(events, c.command);
    const auto* failure = only_failure(events);
    ASSERT_NE(failure, nullptr) << c.name;
    EXPECT_EQ(failure->kind, c.command.kind()) << c.name;
    EXPECT_EQ(failure->op, c.op) << c.name;
    EXPECT_EQ(failure->message, c.message) << c.name;
    EXPECT_EQ(failure->cause, c.cause) << c.name;
  }
}

// A server that answers a byte now and then holds the engine for the stall limit only: the
// refresh fails as timed out, and the send queued behind it then goes out.
TEST_F(LiveEngine, ASendQueuedBehindATricklingServerGoesOutWithinTheStallLimit) {
  const auto& certs = test_support::test_certificates();
  test_support::ServerProcess trickler(
      {"/usr/bin/python3", (test_support::source_dir() / "tests/servers/stalling_imap.py").string(),
       certs.server_cert.string(), certs.server_key.string(), "dribble-after-login", "60"});
  EngineHandle short_limits =
      start_live(imap::ImapLimits{std::chrono::seconds(5), std::chrono::seconds(2)});
  StoredConfig stuck = server.account("alice");
  stuck.imap_port = static_cast<std::uint16_t>(trickler.port());
  StoredConfig sender = server.account("alice");
  sender.smtp_host = "localhost";
  sender.smtp_port = static_cast<std::uint16_t>(smtp->port());

  const auto refresh = EngineCommand::refresh(stuck, FolderRole::Inbox);
  const auto started = std::chrono::steady_clock::now();
  short_limits.commands.send(EngineCommand(refresh));
  const Events events = run(short_limits, EngineCommand::send(sender, simple_draft()));
  const auto took = std::chrono::steady_clock::now() - started;

  const EngineEvent::Failed* stalled = nullptr;
  bool delivered = false;
  for (const auto& event : events) {
    if (const auto* f = std::get_if<EngineEvent::Failed>(&event.value);
        f && f->request == refresh.request())
      stalled = f;
    delivered = delivered || std::holds_alternative<EngineEvent::Delivered>(event.value);
  }
  ASSERT_NE(stalled, nullptr);
  EXPECT_EQ(stalled->cause, FailureKind::TimedOut);
  EXPECT_EQ(stalled->message, connection_failure_text(FailureKind::TimedOut));
  EXPECT_TRUE(delivered);
  // The stall limit (2 s, whole seconds rounded up) plus a send on loopback.
  EXPECT_LT(took, std::chrono::seconds(8));
}

// The delivered bytes go into Sent as they left, read, under the Message-ID the event names.
TEST_F(LiveEngine, SendFilesWhatItDeliveredInSent) {
  StoredConfig account = server.account("alice");
  account.smtp_host = "localhost";
  account.smtp_port = static_cast<std::uint16_t>(smtp->port());
  DraftData draft = simple_draft();
  draft.bcc = "hidden@a.test";
  const Events events = run(*engine, EngineCommand::send(account, draft));
  ASSERT_EQ(events.size(), 2u);
  const auto* delivered = std::get_if<EngineEvent::Delivered>(&events[0].value);
  ASSERT_NE(delivered, nullptr);
  EXPECT_EQ(delivered->sent_copy_failure, std::nullopt);
  ASSERT_FALSE(delivered->message_id.empty());

  const auto sent = on_server(FolderRole::Sent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message_id, delivered->message_id);
  EXPECT_TRUE(sent[0].read);
  EXPECT_EQ(sent[0].subject, "Hello");
  EXPECT_EQ(server.client_log("alice").find("hidden@a.test"), std::string::npos)
      << "the blind copy reached the server's Sent folder";
}

// The copy filed in Sent whose answer is lost with the connection is there all the same: the
// delivery reports no failure for it, and neither the message nor its copy goes twice.
TEST_F(LiveEngine, ASentCopyWhoseAnswerWasLostIsFoundFiled) {
  auto relay = cutting_relay("lose-answer", "APPEND");
  StoredConfig account = server.account("alice");
  account.smtp_host = "localhost";
  account.smtp_port = static_cast<std::uint16_t>(smtp->port());
  account.imap_port = static_cast<std::uint16_t>(relay.port());
  const Events events = run(*engine, EngineCommand::send(account, simple_draft()));
  ASSERT_EQ(events.size(), 2u);
  const auto* delivered = std::get_if<EngineEvent::Delivered>(&events[0].value);
  ASSERT_NE(delivered, nullptr);
  EXPECT_EQ(delivered->sent_copy_failure, std::nullopt);
  const auto sent = on_server(FolderRole::Sent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message_id, delivered->message_id);
  std::size_t messages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "smtp"))
    messages += entry.path().extension() == ".eml";
  EXPECT_EQ(messages, 1u);
}

class LiveEngineWithoutSent : public LiveEngine {
 protected:
  LiveEngineWithoutSent() : LiveEngine(mail_test::Dovecot::Options{.no_sent = true}) {}
};

// The message left: a Sent folder that is missing only adds why there is no copy.
TEST_F(LiveEngineWithoutSent, SendIsDeliveredAndSaysWhyThereIsNoCopy) {
  StoredConfig account = server.account("alice");
  account.smtp_host = "localhost";
  account.smtp_port = static_cast<std::uint16_t>(smtp->port());
  const Events events = run(*engine, EngineCommand::send(account, simple_draft()));
  ASSERT_EQ(events.size(), 2u);
  const auto* delivered = std::get_if<EngineEvent::Delivered>(&events[0].value);
  ASSERT_NE(delivered, nullptr);
  EXPECT_EQ(delivered->sent_copy_failure, "the account has no Sent folder");
  EXPECT_EQ(server.client_log("alice").find("APPEND"), std::string::npos);
}

TEST_F(LiveEngine, ChangesMadeWhileTheServerIsDownReachItWhenItIsBack) {
  changes_wait_for_the_server(false);
}

TEST_F(LiveEngine, ChangesMadeWhileTheServerIsDownOutliveARestart) {
  changes_wait_for_the_server(true);
}

// A waiting change the server refuses once it answers is given up with its own report; the
// change behind it still goes.
TEST_F(LiveEngine, ARefusedWaitingChangeIsDroppedAndTheNextStillGoes) {
  const StoredConfig account = server.account("alice");
  MailMessage two = message_with_id("two@a.test");
  two.read = true;
  two.starred = true;
  server.stop();
  run(*engine, EngineCommand::move_to(account, message_with_id("gone@a.test"), FolderRole::Trash));
  run(*engine, EngineCommand::set_flags(account, two));
  server.start();

  const auto connect = EngineCommand::connect(account);
  const Events events = run(*engine, connect);
  ASSERT_EQ(events.size(), 4u);
  const auto* dropped = std::get_if<EngineEvent::ChangeDropped>(&events[2].value);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->request, connect.request());
  EXPECT_EQ(dropped->kind, CommandKind::Connect);
  EXPECT_EQ(dropped->op, "move");
  EXPECT_EQ(dropped->message, "message not found on the server");
  const auto inbox = on_server(FolderRole::Inbox);
  const MailMessage* starred = find_by_id(inbox, "two@a.test");
  ASSERT_NE(starred, nullptr);
  EXPECT_TRUE(starred->starred);
  EXPECT_FALSE(std::filesystem::exists(pending_file()));
}

// A move the server made although its answer never came back (the connection was lost on the
// way) finds the message in its target when it is sent again: done, not given up.
TEST_F(LiveEngine, AMoveTheServerAlreadyMadeIsNotGivenUpWhenSentAgain) {
  const StoredConfig account = server.account("alice");
  server.stop();
  run(*engine, EngineCommand::move_to(account, message_with_id("one@a.test"), FolderRole::Archive));
  server.start();
  ASSERT_TRUE(
      imap::move_message(account, MailCredential{MailCredential::Password{"alice", "secret"}},
                         message_with_id("one@a.test"), FolderRole::Archive, server.trust()));

  const auto refresh = EngineCommand::refresh(account, FolderRole::Inbox);
  const Events events = run(*engine, refresh);
  for (const EngineEvent& event : events) {
    if (const auto* dropped = std::get_if<EngineEvent::ChangeDropped>(&event.value))
      ADD_FAILURE() << "given up: " << dropped->op << ": " << dropped->message;
  }
  EXPECT_FALSE(std::filesystem::exists(pending_file()));
  EXPECT_NE(find_by_id(on_server(FolderRole::Archive), "one@a.test"), nullptr);
  // A message that is in neither folder is still not found.
  const Events gone = run(
      *engine, EngineCommand::move_to(account, message_with_id("one@a.test"), FolderRole::Trash));
  const auto* failure = only_failure(gone);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "message not found on the server");
}

// A change whose command reached the server, but whose answer was lost with the connection, is
// kept, also across a restart; sent again it finds the change made and counts it done, never
// given up. A purge finds its message gone. One that never went out still reports a message that
// is gone.
TEST_F(LiveEngine, AChangeWhoseAnswerWasLostIsDoneWhenSentAgain) {
  const StoredConfig account = server.account("alice");
  MailMessage one = message_with_id("one@a.test");
  one.read = true;
  one.starred = false;
  struct Case {
    std::string name;
    std::string cut_at;
    EngineCommand command;
  } cases[] = {
      {"flags", "UID STORE", EngineCommand::set_flags(account, one)},
      {"move", "UID MOVE", EngineCommand::move_to(account, one, FolderRole::Archive)},
      {"purge", "UID EXPUNGE", EngineCommand::purge(account, message_with_id("two@a.test"))},
  };
  for (auto& c : cases) {
    {
      auto relay = cutting_relay("lose-answer", c.cut_at);
      EngineCommand cut = c.command;
      std::visit(
          [&](auto& command) {
            if constexpr (requires { command.account; })
              command.account.imap_port = static_cast<std::uint16_t>(relay.port());
          },
          cut.value);
      const Events events = run(*engine, cut);
      const auto* failure = only_failure(events);
      ASSERT_NE(failure, nullptr) << c.name;
      EXPECT_TRUE(server_unreachable(failure->cause)) << c.name << ": " << failure->message;
      EXPECT_TRUE(failure->message.ends_with(kKept)) << c.name << ": " << failure->message;
    }
    // What the lost answer leaves is kept across a restart.
    engine.reset();
    engine.emplace(start_live({}));
    const Events events = run(*engine, EngineCommand::refresh(account, FolderRole::Inbox));
    for (const EngineEvent& event : events) {
      if (const auto* dropped = std::get_if<EngineEvent::ChangeDropped>(&event.value))
        ADD_FAILURE() << c.name << " given up: " << dropped->op << ": " << dropped->message;
    }
    EXPECT_FALSE(std::filesystem::exists(pending_file())) << c.name;
  }
  EXPECT_TRUE(on_server(FolderRole::Inbox).empty());
  const auto archive = on_server(FolderRole::Archive);
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive[0].message_id, "one@a.test");
  EXPECT_TRUE(archive[0].read);
  EXPECT_FALSE(archive[0].starred);

  server.stop();
  run(*engine, EngineCommand::purge(account, message_with_id("two@a.test")));
  server.start();
  const auto connect = EngineCommand::connect(account);
  const Events events = run(*engine, connect);
  ASSERT_EQ(events.size(), 4u);
  const auto* dropped = std::get_if<EngineEvent::ChangeDropped>(&events[2].value);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->op, "purge");
  EXPECT_EQ(dropped->message, "message not found on the server");
}

// Changes kept while the server was down go out by themselves once it is back, before any
// further command: the user who does nothing does not wait for the next refresh.
TEST_F(LiveEngine, WaitingChangesGoOutOnceTheServerIsBackWithoutAnotherCommand) {
  EngineHandle retrying = start_live_engine(server, dir, {}, std::chrono::milliseconds(500));
  const StoredConfig account = server.account("alice");
  MailMessage one = message_with_id("one@a.test");
  one.starred = false;
  server.stop();
  const Events kept = run(retrying, EngineCommand::set_flags(account, one));
  ASSERT_NE(only_failure(kept), nullptr);
  ASSERT_TRUE(std::filesystem::exists(pending_file()));
  server.start();
  EXPECT_TRUE(test_support::poll_until([&] { return !std::filesystem::exists(pending_file()); },
                                       std::chrono::seconds(30)))
      << "the change waits for a command";
  const auto inbox = on_server(FolderRole::Inbox);
  const MailMessage* unstarred = find_by_id(inbox, "one@a.test");
  ASSERT_NE(unstarred, nullptr);
  EXPECT_FALSE(unstarred->starred);
}

// Tried again without a command a few times only while the server stays away, and never while
// it is the sign-in that fails: the engine neither spins nor knocks on with a refused password.
TEST_F(LiveEngine, ChangesAreTriedAgainAFewTimesAndNotAfterARefusedSignIn) {
  LiveSettings settings = live_settings(server, dir);
  settings.change_retry = std::chrono::milliseconds(0);
  LiveBackend backend(std::move(settings));
  auto [sender, receiver] = base::Channel<EngineEvent>::make();
  const StoredConfig account = server.account("alice");
  StoredConfig refused = account;
  refused.password = "wrong";
  server.stop();
  backend.execute(EngineCommand::set_flags(account, message_with_id("one@a.test")), sender);
  int tries = 0;
  while (backend.retry_due() && tries <= kChangeRetries) {
    backend.retry();
    ++tries;
  }
  EXPECT_EQ(tries, kChangeRetries);
  EXPECT_TRUE(std::filesystem::exists(pending_file()));
  server.start();
  backend.execute(EngineCommand::set_flags(refused, message_with_id("two@a.test")), sender);
  EXPECT_FALSE(backend.retry_due().has_value());
}

// An Inbox whose newest message is large, so that its fetch can be cut part way.
class LiveEngineWithALargeMessage : public LiveEngine {
 protected:
  LiveEngineWithALargeMessage() {
    std::string raw = mail_test::sample_message("large@a.test", "Large");
    for (int line = 0; line < 40000; ++line) raw += fmt::format("line {:05} of the body\r\n", line);
    seeded_inbox.push_back({3, std::move(raw), ""});
  }
};

// A refresh whose connection breaks in the middle of a message's fetch gives no message at all,
// and the next one gets every message whole.
TEST_F(LiveEngineWithALargeMessage, ARefreshCutMidFetchGivesNothingAndTheNextOneAll) {
  StoredConfig account = server.account("alice");
  auto relay = cutting_relay("cut-answer", "UID FETCH", 200000);
  account.imap_port = static_cast<std::uint16_t>(relay.port());
  const Events cut = run(*engine, EngineCommand::refresh(account, FolderRole::Inbox));
  const auto* failure = only_failure(cut);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(server_unreachable(failure->cause)) << failure->message;

  const Events whole = run(*engine, EngineCommand::refresh(account, FolderRole::Inbox));
  const auto* synced = std::get_if<EngineEvent::Synced>(&whole.front().value);
  ASSERT_NE(synced, nullptr);
  ASSERT_EQ(synced->messages.size(), 3u);
  const MailMessage* large = find_by_id(synced->messages, "large@a.test");
  ASSERT_NE(large, nullptr);
  EXPECT_NE(large->text_body.find("line 39999 of the body"), std::string::npos);
}

// A change the server itself refuses is reported and never kept.
TEST_F(LiveEngine, AChangeTheServerRefusesIsNotKept) {
  const Events events =
      run(*engine, EngineCommand::move_to(server.account("alice"), message_with_id("gone@a.test"),
                                          FolderRole::Trash));
  const auto* failure = only_failure(events);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "message not found on the server");
  EXPECT_FALSE(std::filesystem::exists(pending_file()));
}

// A change whose sign-in fails never reached a server that could refuse it: it waits, and the
// next refresh that signs in sends it.
TEST_F(LiveEngine, AChangeWhoseSignInFailsWaitsForTheNextSignIn) {
  const StoredConfig account = server.account("alice");
  struct Case {
    std::string name;
    std::string password;
    std::string reason;
  } cases[] = {
      {"a refused password", "wrong", "authentication failed — check the username and password"},
      {"no password", "", "no password set for this account"},
  };
  for (const auto& c : cases) {
    StoredConfig signed_out = account;
    signed_out.password = c.password;
    MailMessage one = message_with_id("one@a.test");
    one.read = true;
    one.starred = c.password.empty();
    const Events events = run(*engine, EngineCommand::set_flags(signed_out, one));
    const auto* failure = only_failure(events);
    ASSERT_NE(failure, nullptr) << c.name;
    EXPECT_EQ(failure->cause, FailureKind::Authentication) << c.name;
    EXPECT_EQ(failure->message,
              c.reason + "; the change is kept and will be sent once the account signs in again")
        << c.name;
    ASSERT_TRUE(std::filesystem::exists(pending_file())) << c.name;

    run(*engine, EngineCommand::refresh(account, FolderRole::Inbox));
    EXPECT_FALSE(std::filesystem::exists(pending_file())) << c.name;
    const auto inbox = on_server(FolderRole::Inbox);
    const MailMessage* changed = find_by_id(inbox, "one@a.test");
    ASSERT_NE(changed, nullptr) << c.name;
    EXPECT_TRUE(changed->read) << c.name;
    EXPECT_EQ(changed->starred, one.starred) << c.name;
  }
}

// A TLS IMAP server that greets and then answers nothing: a command sent to it waits.
std::vector<std::string> silent_imap_server() {
  const auto& certs = test_support::test_certificates();
  return {"/usr/bin/python3",
          (test_support::source_dir() / "tests/servers/stalling_imap.py").string(),
          certs.server_cert.string(), certs.server_key.string(), "silent-after-greeting"};
}

// Closing the window (or the process being killed) while a change is on its way, or closing it
// while one is still queued behind a command that waits on its server, keeps both: the next
// engine sends them with its first refresh, in order.
TEST_F(LiveEngine, ChangesCutShortByTheShutdownAreSentByTheNextEngine) {
  test_support::ServerProcess stalled(silent_imap_server());
  const StoredConfig account = server.account("alice");
  StoredConfig unanswered = account;
  unanswered.imap_port = static_cast<std::uint16_t>(stalled.port());
  MailMessage two = message_with_id("two@a.test");
  two.starred = true;
  engine->commands.send(EngineCommand::set_flags(unanswered, two));
  bool waiting = false;
  test_support::poll_until(
      [&] {
        for (const std::string& line : stalled.drain_lines())
          waiting |= line.find("LOGIN") != std::string::npos;
        return waiting;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(waiting) << "the change never reached the server";
  // Already on disk while on its way: a process killed now would not lose it.
  const auto written = base::read_file(pending_file(), 1 << 20);
  ASSERT_TRUE(written.has_value());
  EXPECT_NE(written->find("two@a.test"), std::string::npos) << *written;
  engine->commands.send(EngineCommand::move_to(unanswered, two, FolderRole::Archive));
  engine.reset();
  ASSERT_TRUE(std::filesystem::exists(pending_file()));

  engine.emplace(start_live({}));
  run(*engine, EngineCommand::refresh(account, FolderRole::Inbox));
  EXPECT_FALSE(std::filesystem::exists(pending_file()));
  EXPECT_EQ(find_by_id(on_server(FolderRole::Inbox), "two@a.test"), nullptr);
  const auto archive = on_server(FolderRole::Archive);
  const MailMessage* archived = find_by_id(archive, "two@a.test");
  ASSERT_NE(archived, nullptr);
  EXPECT_TRUE(archived->starred);
}

// Changes queued behind a command that waits on a silent server are on disk while they wait, in
// the order they were made, so a process killed then loses none of them: the next engine sends
// them, and the last of the flags set on a message is what the server keeps. The engine that
// waited, shut down in order, keeps each of them once.
TEST_F(LiveEngineWithTwins, ChangesQueuedBehindASlowCommandOutliveAKill) {
  test_support::ServerProcess stalled(silent_imap_server());
  test_support::TempDir waited;
  std::optional<EngineHandle> slow(start_live_engine(server, waited));
  const std::filesystem::path file = waited.path() / "config" / "mail-pending-commands.json";
  const StoredConfig account = server.account("alice");
  StoredConfig unanswered = account;
  unanswered.imap_port = static_cast<std::uint16_t>(stalled.port());
  slow->commands.send(EngineCommand::refresh(unanswered, FolderRole::Inbox));
  ASSERT_TRUE(received(stalled, "LOGIN")) << "the refresh never reached the server";

  MailMessage one = message_with_id("one@a.test");
  for (const bool starred : {false, true, false}) {
    one.starred = starred;
    slow->commands.send(EngineCommand::set_flags(account, one));
  }
  slow->commands.send(EngineCommand::move_to(account, one, FolderRole::Archive));
  slow->commands.send(EngineCommand::purge(account, message_with_id("two@a.test")));
  const std::vector<std::string> made = {"set_flags", "set_flags", "set_flags", "move", "purge"};
  EXPECT_TRUE(
      test_support::poll_until([&] { return commands_in(file) == made; }, std::chrono::seconds(10)))
      << "queued changes are not on disk while they wait";

  // What a process killed now leaves is what the next start finds.
  std::filesystem::copy_file(file, pending_file());
  run(*engine, EngineCommand::refresh(account, FolderRole::Inbox));
  EXPECT_FALSE(std::filesystem::exists(pending_file()));
  EXPECT_EQ(find_by_id(on_server(FolderRole::Inbox), "one@a.test"), nullptr);
  const auto archive = on_server(FolderRole::Archive);
  const MailMessage* archived = find_by_id(archive, "one@a.test");
  ASSERT_NE(archived, nullptr);
  EXPECT_FALSE(archived->starred);
  EXPECT_EQ(copies_of_two(), 1u);

  slow.reset();
  EXPECT_EQ(commands_in(file), made);
}

// A refresh that runs while a purge is queued behind it sends what waited before, but not the
// purge: its own command sends it, once. Sent twice, it would expunge the other copy too.
TEST_F(LiveEngineWithTwins, AQueuedPurgeIsSentOnceThoughARefreshRunsBeforeIt) {
  test_support::ServerProcess stalled(silent_imap_server());
  const StoredConfig account = server.account("alice");
  StoredConfig unanswered = account;
  unanswered.imap_port = static_cast<std::uint16_t>(stalled.port());
  EngineHandle slow =
      start_live(imap::ImapLimits{std::chrono::seconds(5), std::chrono::seconds(2)});
  slow.commands.send(EngineCommand::connect(unanswered));
  ASSERT_TRUE(received(stalled, "LOGIN")) << "the connect never reached the server";
  MailMessage two = message_with_id("two@a.test");
  two.starred = true;
  slow.commands.send(EngineCommand::refresh(account, FolderRole::Inbox));
  const auto purge = EngineCommand::purge(account, two);
  const Events events = run(slow, purge);
  for (const EngineEvent& event : events) {
    EXPECT_FALSE(std::holds_alternative<EngineEvent::ChangeDropped>(event.value));
    if (const auto* failed = std::get_if<EngineEvent::Failed>(&event.value)) {
      EXPECT_EQ(failed->kind, CommandKind::Connect) << failed->message;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(pending_file()));
  EXPECT_EQ(copies_of_two(), 1u);
}

// The live backend, telling when the engine thread is done with it.
class ObservedBackend final : public MailBackend {
 public:
  ObservedBackend(std::unique_ptr<MailBackend> inner, std::promise<void> gone)
      : inner_(std::move(inner)), gone_(std::move(gone)) {}
  ~ObservedBackend() override {
    inner_.reset();
    gone_.set_value();
  }
  void execute(EngineCommand command, const EventSender& events) override {
    inner_->execute(std::move(command), events);
  }
  std::string_view operation_name(CommandKind kind) const override {
    return inner_->operation_name(kind);
  }
  std::shared_ptr<base::Cancellation> cancellation() const override {
    return inner_->cancellation();
  }

 private:
  std::unique_ptr<MailBackend> inner_;
  std::promise<void> gone_;
};

// Dropping the handle while a command waits on a server that never answers ends that command and
// joins the thread within the shutdown limit, far inside the command's own minute.
TEST(EngineShutdown, ACommandInFlightIsCancelledAndTheThreadJoined) {
  const auto& certs = test_support::test_certificates();
  test_support::ServerProcess server(silent_imap_server());
  test_support::TempDir dir;
  zelk_net::TlsConfig tls;
  tls.use_system_trust = false;
  tls.extra_ca_file = certs.ca_cert;
  LiveSettings settings{std::make_shared<const zelk_net::TlsConfig>(tls),
                        *zelk_doc::BlobStore::open(dir.path() / "blobs"),
                        {},
                        {},
                        {},
                        {},
                        {}};
  settings.credentials.vault_root = dir.path() / "config";
  ASSERT_EQ(settings.imap_limits.operation, std::chrono::seconds(60));
  auto live = build_engine_runtime(std::move(settings));
  ASSERT_TRUE(live.has_value()) << live.error();
  std::promise<void> gone;
  auto backend_gone = gone.get_future();
  std::optional<EngineHandle> engine(
      spawn_engine_worker(std::make_unique<ObservedBackend>(std::move(*live), std::move(gone))));

  StoredConfig account = offline_account();
  account.username = "ann";
  account.password = "secret";
  account.imap_host = "localhost";
  account.imap_port = static_cast<std::uint16_t>(server.port());
  engine->commands.send(EngineCommand::connect(account));
  // In flight once the server has the LOGIN it will never answer.
  bool waiting = false;
  test_support::poll_until(
      [&] {
        for (const std::string& line : server.drain_lines())
          waiting |= line.find("LOGIN") != std::string::npos;
        return waiting;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(waiting) << "the command never reached the server";
  // A command queued behind it is dropped, not run against the stalled server.
  engine->commands.send(EngineCommand::connect(account));

  base::log::Capture log;
  const auto started = std::chrono::steady_clock::now();
  engine.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kEngineShutdownLimit);
  // Joined, not left running: the thread was done with its backend before the handle was gone.
  EXPECT_EQ(backend_gone.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(
      log.contains(base::log::Level::error, "mail::engine", "mail: engine did not stop in time"));
  std::size_t logins = 0;
  for (const std::string& line : server.drain_lines())
    logins += line.find("LOGIN") != std::string::npos;
  EXPECT_EQ(logins, 0u);
}

}  // namespace
}  // namespace mail::engine
