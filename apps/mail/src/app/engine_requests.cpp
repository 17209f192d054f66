// Sending engine commands and keeping track of them until their Finished event.
#include <algorithm>
#include <cctype>

#include "app/mail_app.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "identity/config_root.hpp"
#include "identity/sync_reporter.hpp"

namespace mail::app {

namespace {

// The account a command is for, as the key its status is reported under.
std::string account_key_of(const EngineCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        if constexpr (requires { c.account.email; }) {
          return c.account.email;
        } else {
          return c.account_key;
        }
      },
      command.value);
}

std::optional<FolderRole> folder_loaded_by(const EngineCommand& command) {
  const auto* refresh = std::get_if<EngineCommand::Refresh>(&command.value);
  return refresh ? std::optional(refresh->folder) : std::nullopt;
}

}  // namespace

std::optional<base::Uuid> MailApp::send_engine_command(EngineCommand command) {
  if (!engine_) return std::nullopt;
  const base::Uuid key = command.request();
  PendingRequest pending{command.kind(), account_key_of(command), folder_loaded_by(command)};
  if (engine_closed_ || !engine_->commands.send(std::move(command))) {
    engine_closed_ = true;
    state_.write(
        [](MailState& s) { s.status = StatusLine::failure(std::string(kWorkerUnavailable)); });
    needs_relayout_ = true;
    return std::nullopt;
  }
  requests_.sent(key, std::move(pending));
  engine_busy_ = true;
  return key;
}

bool MailApp::is_request_pending(const base::Uuid& key, CommandKind kind) const {
  return requests_.matches(key, kind);
}

std::optional<base::Uuid> MailApp::sync_current_account() {
  const auto [config, folder] = state_.read([](const MailState& s) {
    return std::pair{s.current_account(), s.folder};
  });
  if (config.email.empty() || !engine_) return std::nullopt;
  const std::string email = config.email;
  auto key = send_engine_command(EngineCommand::refresh(config, folder));
  if (!key) return std::nullopt;
  report_account_status(email, AccountStatus::Started);
  state_.write([&](MailState& s) {
    last_auto_sync_ = s.now_minutes;
    s.status = StatusLine::progress("Syncing…");
  });
  needs_relayout_ = true;
  return key;
}

void MailApp::report_account_status(std::string_view account_key, AccountStatus status) {
  std::string key(account_key);
  const auto first = key.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return;
  key = key.substr(first, key.find_last_not_of(" \t\r\n") - first + 1);
  // A late answer for an account removed meanwhile (or a sign-in for one not saved yet) would
  // leave a status behind for an account that is not there.
  if (!has_account_with_address(key)) return;
  const zelk_identity::AccountSyncReporter reporter(key, zelk_identity::config_root());
  std::optional<zelk_identity::SyncStatusFile> file;
  switch (status) {
    case AccountStatus::Started:
      file = reporter.status_file(zelk_identity::SyncStatus::Started);
      break;
    case AccountStatus::Succeeded:
      file = reporter.status_file(zelk_identity::SyncStatus::Succeeded);
      break;
    case AccountStatus::NeedsAuthentication:
      file = reporter.status_file(zelk_identity::SyncStatus::NeedsAuthentication);
      break;
    case AccountStatus::Failed:
      file = reporter.status_file(zelk_identity::SyncStatus::Failed);
      break;
  }
  if (!file) return;
  // A status written again before the last one started replaces it: only the newest counts.
  std::filesystem::path path = file->path;
  status_writes_.push_back(
      {file_writer_.run(std::move(path), [file = std::move(*file)] { return file.write(); }),
       std::move(key)});
}

bool MailApp::has_account_with_address(std::string_view address) const {
  return state_.read([&](const MailState& s) {
    return std::ranges::any_of(s.accounts().entries, [&](const AccountEntry& entry) {
      return base::unicode::trim(entry.config.email) == address;
    });
  });
}

void MailApp::forget_account_status(std::string_view account_key) {
  const std::string key(base::unicode::trim(account_key));
  if (key.empty()) return;
  auto path = zelk_identity::AccountSyncReporter(key, zelk_identity::config_root()).status_path();
  if (!path) return;
  // On the writer that writes the statuses, so a write still queued for the account cannot
  // bring the file back after it.
  std::filesystem::path file = *path;
  status_writes_.push_back({file_writer_.run(std::move(file),
                                             [path = *path]() -> base::FileWriter::Outcome {
                                               std::error_code error;
                                               std::filesystem::remove(path, error);
                                               if (error) return std::unexpected(error.message());
                                               return {};
                                             }),
                            key});
}

}  // namespace mail::app
