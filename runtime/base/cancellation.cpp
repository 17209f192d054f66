/*
 * Registers duplicates of socket descriptors and shuts all of them down on cancel; releasing a
 * Watch removes its duplicate from the set under the owner's mutex.
 */
#include "base/cancellation.hpp"

#include <fcntl.h>
#include <sys/socket.h>

namespace base {

Cancellation::Watch& Cancellation::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::move(other.owner_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

void Cancellation::Watch::release() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->watched_.erase(fd_.get());
  fd_.reset();
  owner_.reset();
}

Cancellation::Watch Cancellation::watch(int fd) {
  // The duplicate is the watch's own descriptor and is closed on exec.
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) {
    // Out of descriptors: the socket cannot be watched, but it can still be ended now.
    if (cancelled()) ::shutdown(fd, SHUT_RDWR);
    return {};
  }
  std::lock_guard lock(mutex_);
  // Checking under the mutex means a socket watched after cancel still ends at once.
  if (cancelled()) ::shutdown(copy.get(), SHUT_RDWR);
  watched_.insert(copy.get());
  return Watch(shared_from_this(), std::move(copy));
}

void Cancellation::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  for (const int fd : watched_) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace base
