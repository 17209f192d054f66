/*
 * Takes the per-root instance lock. It creates the root directory, opens or creates the lock file
 * without following a link, and tries flock once without waiting.
 */
#include "identity/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "identity/file_access.hpp"

namespace zelk_identity {

std::expected<InstanceLock, std::string> InstanceLock::acquire(const std::filesystem::path& root) {
  if (auto dir = detail::ensure_directory(root); !dir) return std::unexpected(dir.error());
  const std::filesystem::path path = root / kFileName;
  base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0)
    return std::unexpected(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // EWOULDBLOCK means another process holds the lock. There is no retry here, unlike
    // ExclusiveLock, so a second launch fails at once.
    if (errno == EWOULDBLOCK) {
      return std::unexpected(fmt::format(
          "another instance is already running with the configuration folder {}; close it first",
          root.string()));
    }
    return std::unexpected(fmt::format("cannot lock {}: {}", path.string(), std::strerror(errno)));
  }
  return InstanceLock(std::move(fd));
}

}  // namespace zelk_identity
