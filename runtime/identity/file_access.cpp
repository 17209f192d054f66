/*
 * POSIX helpers for the identity files. A bounded reader checks a file's type, mode and size
 * before it returns the bytes. A directory maker creates the last level with mode 0700. An
 * advisory flock polls until a deadline. Failures come back as one-line texts that give the path
 * and the system's reason.
 */
#include "identity/file_access.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/unique_fd.hpp"

namespace zelk_identity::detail {
namespace {

std::string os_error(std::string_view what, const std::filesystem::path& path) {
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_private_file(
    const std::filesystem::path& path, std::size_t max_bytes, Privacy privacy) {
  // A symbolic link is followed (dotfiles kept in a repository): the checks below hold for what
  // it points to, and the saves write through it.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    // A missing file gives an empty optional, while an existing empty file gives an empty string,
    // so callers can tell no file from a blank one.
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(os_error("cannot open", path));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error("cannot inspect", path));
  // O_NONBLOCK keeps the open from hanging on a FIFO; this check then refuses a FIFO, a directory
  // or a device.
  if (!S_ISREG(st.st_mode)) return std::unexpected(path.string() + " is not a regular file");
  // Any group or other bit counts, write and execute included: mode 0640 or 0602 is refused and
  // 0600 is accepted.
  if (privacy == Privacy::owner_only && (st.st_mode & 077) != 0) {
    return std::unexpected(fmt::format(
        "{} can be read by group or others (mode {:04o}); refusing to use it until its mode is "
        "0600",
        path.string(), st.st_mode & 07777));
  }
  // The size is checked up front and again while reading, because the file can grow after fstat.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return std::unexpected(
        fmt::format("{} is larger than {} bytes; refusing to read it", path.string(), max_bytes));
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error("cannot read", path));
    }
    if (n == 0) break;
    // The check runs before a chunk is appended, so no more than max_bytes is ever held in memory.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      return std::unexpected(
          fmt::format("{} is larger than {} bytes; refusing to read it", path.string(), max_bytes));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(bytes));
}

std::expected<void, std::string> ensure_directory(const std::filesystem::path& dir) {
  std::error_code looked_up;
  if (std::filesystem::is_directory(dir, looked_up)) return {};
  // A missing folder is what this creates: the lookup's own error is not a failure. A relative
  // root of one name has no parent to create.
  std::error_code ec;
  // Parents are made with the usual permissions under the umask; only the last level is made by
  // mkdir with 0700.
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  // EEXIST covers another process making the directory between the lookup and this mkdir.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(os_error("cannot create", dir));
  return {};
}

std::expected<ExclusiveLock, std::string> ExclusiveLock::acquire(const std::filesystem::path& path,
                                                                 std::chrono::milliseconds limit) {
  base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return std::unexpected(os_error("cannot open the lock file", path));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls with LOCK_NB every 20 ms instead of blocking, so the deadline can be checked. A limit of
  // 0 makes exactly one attempt and fails at once if the file is held. EINTR retries without
  // looking at the clock.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(os_error("cannot lock", path));
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(fmt::format(
          "{} is locked by another process, which held it for more than {} ms; try again",
          path.string(), limit.count()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ExclusiveLock(std::move(fd));
}

}  // namespace zelk_identity::detail
