#pragma once
// Records the last sync outcome of one account for the desktop, one small file per account under
// "<config root>/sync-status/". Without a configuration root nothing is recorded and every call
// succeeds.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk_identity {

enum class SyncStatus : std::uint8_t { Started, Succeeded, Failed, Offline, NeedsAuthentication };

std::string_view sync_status_name(SyncStatus status);

// One recorded status as the file it is kept in: written whole (folder made first), on any
// thread, so that a caller can hand the write to a background writer.
struct SyncStatusFile {
  std::filesystem::path path;
  std::string bytes;
  std::expected<void, std::string> write() const;
};

class AccountSyncReporter {
 public:
  AccountSyncReporter(std::string account_id, std::optional<std::filesystem::path> root);

  std::expected<void, std::string> started() { return record(SyncStatus::Started); }
  std::expected<void, std::string> succeeded() { return record(SyncStatus::Succeeded); }
  std::expected<void, std::string> failed() { return record(SyncStatus::Failed); }
  std::expected<void, std::string> offline() { return record(SyncStatus::Offline); }
  std::expected<void, std::string> needs_authentication() {
    return record(SyncStatus::NeedsAuthentication);
  }

  // What recording `status` now writes; none without a configuration root.
  std::optional<SyncStatusFile> status_file(SyncStatus status) const;
  // The file the account's status is kept in; none without a configuration root.
  std::optional<std::filesystem::path> status_path() const;

  // The status last recorded for `account_id` under `root`, or none.
  static std::optional<SyncStatus> last_status(const std::filesystem::path& root,
                                               std::string_view account_id);

 private:
  std::expected<void, std::string> record(SyncStatus status);

  std::string account_id_;
  std::optional<std::filesystem::path> root_;
};

}  // namespace zelk_identity
