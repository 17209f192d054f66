#pragma once
// File helpers shared by the identity store's files (not part of its interface).
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/unique_fd.hpp"

namespace zelk_identity::detail {

enum class Privacy { any, owner_only };

// Reads a whole regular file of at most `max_bytes`. An absent file gives none. With owner_only,
// a file that group or others may read is refused before a byte of it is read.
std::expected<std::optional<std::string>, std::string> read_private_file(
    const std::filesystem::path& path, std::size_t max_bytes, Privacy privacy);

// Creates the directory (and its parents) when missing; the directory itself is created private to
// its owner (0700), never briefly open to others.
std::expected<void, std::string> ensure_directory(const std::filesystem::path& dir);

// An exclusive advisory lock on a lock file, held for the object's life. Separate handles in one
// process exclude each other as much as separate processes do.
class ExclusiveLock {
 public:
  // Waits at most `limit` for another holder to let go, then fails saying so: a caller on the
  // engine thread must not wait as long as some other program cares to hold the file.
  static std::expected<ExclusiveLock, std::string> acquire(
      const std::filesystem::path& path, std::chrono::milliseconds limit = std::chrono::seconds(5));
  ExclusiveLock(ExclusiveLock&& other) noexcept = default;
  ExclusiveLock& operator=(ExclusiveLock&&) = delete;
  ExclusiveLock(const ExclusiveLock&) = delete;
  ~ExclusiveLock() = default;

 private:
  explicit ExclusiveLock(base::UniqueFd fd) : fd_(std::move(fd)) {}
  base::UniqueFd fd_;  // closing the last descriptor releases the lock
};

}  // namespace zelk_identity::detail
