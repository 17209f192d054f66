/*
 * Writes and reads small per-account JSON status files. A reporter builds the file's path from the
 * account id by escaping bytes, and the file's bytes from the account, the status name and the
 * current Unix time in seconds. record writes the file at once, while status_file lets a caller
 * hand the write elsewhere. last_status reads the same path and maps the stored name back to the
 * enum by its index in kNames.
 */
#include "identity/sync_reporter.hpp"

#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "identity/file_access.hpp"

namespace zelk_identity {
namespace {

// Ordered like the SyncStatus enumerators, because a status's numeric value is used as its index
// here and in last_status.
constexpr std::array<std::string_view, 5> kNames = {"started", "succeeded", "failed", "offline",
                                                    "needs_authentication"};

// An account id is any text (usually an e-mail address): keep safe bytes, escape the rest, so
// that no id can name a path outside the folder.
std::string file_name_for(std::string_view account_id) {
  std::string out;
  for (const char c : account_id) {
    // A dot is kept only after the first output byte, so no name begins with a dot. Example: "..a"
    // becomes "%2E.a.json".
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '@' || c == '-' || c == '_' || (c == '.' && !out.empty());
    if (safe) {
      out.push_back(c);
    } else {
      // Every other byte becomes % and two uppercase hex digits, UTF-8 bytes included: a space
      // gives %20 and '%' itself gives %25. Because '%' is escaped too, two different ids never
      // share a file.
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out + ".json";
}

std::filesystem::path status_dir(const std::filesystem::path& root) {
  return root / "sync-status";
}

}  // namespace

std::string_view sync_status_name(SyncStatus status) {
  return kNames[static_cast<std::size_t>(status)];
}

AccountSyncReporter::AccountSyncReporter(std::string account_id,
                                         std::optional<std::filesystem::path> root)
    : account_id_(std::move(account_id)), root_(std::move(root)) {}

std::expected<void, std::string> SyncStatusFile::write() const {
  if (auto made = detail::ensure_directory(path.parent_path()); !made)
    return std::unexpected(made.error());
  return base::write_file_atomically(path, bytes, base::FileMode::owner_only);
}

std::optional<SyncStatusFile> AccountSyncReporter::status_file(SyncStatus status) const {
  if (!root_) return std::nullopt;
  // Seconds since the Unix epoch from the system clock, so the value follows any change to that
  // clock.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  base::json::Value file = base::json::ObjectWriter()
                               .field("account", account_id_)
                               .field("status", std::string(sync_status_name(status)))
                               .field("at", static_cast<std::int64_t>(now))
                               .done();
  // status_path cannot be none here, because root_ was checked above.
  return SyncStatusFile{*status_path(), base::json::dump(file)};
}

std::optional<std::filesystem::path> AccountSyncReporter::status_path() const {
  if (!root_) return std::nullopt;
  return status_dir(*root_) / file_name_for(account_id_);
}

std::expected<void, std::string> AccountSyncReporter::record(SyncStatus status) {
  const auto file = status_file(status);
  if (!file) return {};
  return file->write();
}

std::optional<SyncStatus> AccountSyncReporter::last_status(const std::filesystem::path& root,
                                                           std::string_view account_id) {
  // Privacy::any reads the file whatever its mode, although it is written owner-only. 64 KiB
  // bounds the read.
  auto bytes = detail::read_private_file(status_dir(root) / file_name_for(account_id), 64 * 1024,
                                         detail::Privacy::any);
  // Absent, unreadable, malformed and unknown-name files all give none, so a caller cannot tell
  // them apart.
  if (!bytes || !*bytes) return std::nullopt;
  auto parsed = base::json::parse(**bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto status = parsed->find("status");
  if (status == parsed->end() || !status->is_string()) return std::nullopt;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == status->get<std::string>()) return static_cast<SyncStatus>(i);
  }
  return std::nullopt;
}

}  // namespace zelk_identity
