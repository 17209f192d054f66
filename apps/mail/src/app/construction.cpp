// Building the application object: the normal application, the sample scenes and the first run
// share one constructor.
#include <fmt/format.h>

#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "formats/preferences.hpp"
#include "identity/config_root.hpp"
#include "pane/pane.hpp"
#include "sample/sample_mailbox.hpp"
#include "ui/icons.hpp"
#include "ui/services/image_store.hpp"
#include "ui/services/remote_image.hpp"

namespace mail::app {

namespace {

constexpr double kCompactThreshold = 860;
constexpr double kSidebarWidth = 260;
constexpr double kListWidth = 340;
constexpr int kWelcomeIcon = 83;
// "mail-local.json" holds one short setting; anything larger is not ours.
constexpr std::size_t kMaxPreferencesBytes = 64 * 1024;

// Null when the list has no active account, so the app starts with no active account id.
std::optional<std::string> active_id(const MailState& state) {
  const AccountEntry* active = state.accounts().active();
  if (active == nullptr) return std::nullopt;
  return active->id;
}

// The list, reader and sidebar panes are each made from the same shared state, so all three read
// one MailState.
zelk_ui::NavShell make_shell(const SharedMailState& state) {
  zelk_ui::NavShell shell = zelk_ui::NavShell(pane::make_pane(pane::PaneKind::MailList, state),
                                              pane::make_pane(pane::PaneKind::MailReader, state))
                                .with_sidebar(pane::make_pane(pane::PaneKind::MailSidebar, state));
  shell.set_compact_threshold(kCompactThreshold);
  shell.set_sidebar_width(kSidebarWidth);
  shell.set_list_width(kListWidth);
  return shell;
}

zelk_ui::EmptyState make_welcome() {
  return zelk_ui::EmptyState("Welcome to Mail")
      .with_icon(kWelcomeIcon)
      .with_message("Add your email account to start reading and sending mail.")
      .with_action_label("Add account")
      .with_action_id("mail.add-account");
}

// Sample and first-run windows use fetch_no_image as the image fetcher, where create gives the
// remote loader.
ImageStoreHandle sample_image_store() {
  return std::make_shared<zelk_ui::ImageStore>(zelk_ui::images::fetch_no_image);
}

// The store for draft attachments: under the configuration root, or in the scene's directory.
std::expected<zelk_doc::BlobStore, std::string> open_blob_store(
    const std::optional<SampleDirectory>& sample_dir) {
  std::optional<std::filesystem::path> root;
  // A scene keeps its blobs in its own directory even when a configuration root exists. The
  // scene's path can be empty, which yields the error below.
  if (sample_dir) {
    root = sample_dir->path();
  } else {
    root = zelk_identity::config_root();
  }
  if (!root) return std::unexpected("Attachments need a folder to keep them in, and none is set");
  return zelk_doc::BlobStore::open_in_config_root(*root);
}

// The stored compose format; anything unreadable opens the rich composer.
bool stored_plain_compose(const std::optional<std::filesystem::path>& path) {
  // No path, a failed read (read_file is given the 64 KiB limit) or text that does not parse all
  // give false, the rich composer.
  if (!path) return false;
  auto text = base::read_file(*path, kMaxPreferencesBytes);
  return text && plain_compose_from_text(*text);
}

}  // namespace

// composer_'s initializer calls local_preferences_path, which reads sample_dir_. Members
// initialize in declaration order, so sample_dir_ must be declared before composer_.
MailApp::MailApp(SharedMailState state, std::optional<engine::EngineHandle> engine,
                 std::optional<SampleDirectory> sample_dir)
    : state_(state),
      shell_(make_shell(state)),
      welcome_(make_welcome()),
      theme_(zelk_ui::Theme::dark()),
      layout_theme_(zelk_ui::Theme::dark()),
      engine_(std::move(engine)),
      sample_dir_(std::move(sample_dir)),
      composer_(stored_plain_compose(local_preferences_path())),
      setup_(setup_services()),
      surfaces_(std::make_unique<WindowSurfaces>(*this)) {
  active_account_id_ = state_.read([](const MailState& s) { return active_id(s); });
  // plain_compose_ starts as the stored format, so store_compose_format writes only when the user
  // changes it.
  plain_compose_ = composer_.plain_text_mode();
  // A failed open is not fatal: its text is kept for blob_store to return to callers that need
  // attachments.
  if (auto blobs = open_blob_store(sample_dir_)) {
    blobs_ = std::move(*blobs);
  } else {
    blobs_error_ = blobs.error();
  }
}

MailApp::~MailApp() {
  // In order: the engine stops (its command in progress cancelled, its thread joined), then every
  // write handed over is finished, before anything else of the application goes.
  engine_.reset();
  finish_file_writes();
}

std::unique_ptr<MailApp> MailApp::build(SharedMailState state,
                                        std::optional<engine::EngineHandle> engine,
                                        std::optional<SampleDirectory> sample_dir) {
  return std::unique_ptr<MailApp>(
      new MailApp(std::move(state), std::move(engine), std::move(sample_dir)));
}

std::unique_ptr<MailApp> MailApp::create() {
  AccountList accounts = load_accounts();
  ImageStoreHandle images = std::make_shared<zelk_ui::ImageStore>(
      zelk_ui::images::remote_image_loader(zelk_ui::images::RemoteImageOptions{}));
  SharedMailState state = MailState(std::move(accounts), std::move(images)).into_shared();
  std::optional<engine::EngineHandle> engine;
  // The engine is started only when the blob store opens. Without it the application runs with no
  // engine and logs a warning.
  if (auto blobs = open_blob_store(std::nullopt)) {
    engine = engine::start_engine(std::move(*blobs));
  } else {
    base::log::warn("mail::app", "mail: no configuration folder; mail cannot be fetched or sent",
                    {{"error", blobs.error()}});
  }
  return build(std::move(state), std::move(engine), std::nullopt);
}

std::unique_ptr<MailApp> MailApp::sample() {
  SharedMailState state = sample::sample_mail_state(sample_image_store()).into_shared();
  return build(std::move(state), std::nullopt, SampleDirectory::create());
}

std::unique_ptr<MailApp> MailApp::first_run() {
  // Like sample, first run has no engine and its own SampleDirectory. It differs in starting with
  // no accounts, which makes shows_welcome true.
  SharedMailState state = MailState(AccountList{}, sample_image_store()).into_shared();
  return build(std::move(state), std::nullopt, SampleDirectory::create());
}

std::optional<std::filesystem::path> MailApp::local_preferences_path() const {
  if (sample_dir_) {
    // A sample directory without a path gives no preferences file; it does not fall back to the
    // configuration root.
    if (!sample_dir_->path()) return std::nullopt;
    return *sample_dir_->path() / kLocalPreferencesFileName;
  }
  auto root = zelk_identity::config_root();
  if (!root) return std::nullopt;
  return *root / kLocalPreferencesFileName;
}

std::expected<zelk_doc::BlobStore, std::string> MailApp::blob_store() const {
  // Returns a copy of the store opened at construction. With none, it returns the recorded open
  // error, or a fixed text when none was recorded.
  if (blobs_) return *blobs_;
  return std::unexpected(blobs_error_.value_or("Attachments have no place to be kept"));
}

void MailApp::store_compose_format(bool plain_text) {
  // Nothing is written when the format is unchanged.
  if (plain_text == plain_compose_) return;
  const auto path = local_preferences_path();
  // Without a preferences path, the choice is kept for this run only and no failure is shown.
  if (!path) {
    plain_compose_ = plain_text;
    return;
  }
  std::error_code ec;
  // A failure to create the folder skips the write and reports the filesystem error text instead.
  if (path->has_parent_path()) std::filesystem::create_directories(path->parent_path(), ec);
  std::expected<void, std::string> written;
  if (ec) {
    written = std::unexpected(ec.message());
  } else {
    const auto text = base::json::to_text(LocalPreferences::for_composer(plain_text));
    written = base::write_file_atomically(*path, text, base::FileMode::owner_only);
  }
  // On failure plain_compose_ keeps the old value, so the next call with the new format tries the
  // write again.
  if (!written) {
    state_.write([&](MailState& s) {
      s.status = StatusLine::failure(fmt::format(
          "Compose format changed, but could not save that preference: {}", written.error()));
    });
    return;
  }
  plain_compose_ = plain_text;
}

bool MailApp::shows_welcome() const {
  // The setup sheet, once open, takes the welcome screen's place.
  if (setup_.is_open()) return false;
  // Any account entry, active or not, hides the welcome.
  return state_.read([](const MailState& s) { return s.accounts().entries.empty(); });
}

}  // namespace mail::app
