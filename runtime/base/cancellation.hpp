#pragma once
// Lets one thread end the blocking network work of another within a bounded time. The worker
// registers each socket it blocks on; `cancel` shuts them all down, which ends every read, write
// and wait on them at once, and loops that wait without a socket ask `cancelled`. Each watch
// keeps its own duplicate of the descriptor, so a socket closed by its owner can never have its
// number shut down in someone else's hands.
//
// Shared between the owner that cancels and the worker; every member is thread-safe.
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "base/unique_fd.hpp"

namespace base {

class Cancellation : public std::enable_shared_from_this<Cancellation> {
 public:
  // Registration of one socket, until destroyed.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&&) noexcept = default;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { release(); }

   private:
    friend class Cancellation;
    Watch(std::shared_ptr<Cancellation> owner, UniqueFd fd)
        : owner_(std::move(owner)), fd_(std::move(fd)) {}
    void release();
    std::shared_ptr<Cancellation> owner_;
    UniqueFd fd_;
  };

  static std::shared_ptr<Cancellation> make() { return std::make_shared<Cancellation>(); }

  // Watches `fd` (a socket); one already cancelled is shut down at once.
  Watch watch(int fd);
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // For interfaces that take a flag to poll.
  const std::atomic<bool>& flag() const { return cancelled_; }

 private:
  std::mutex mutex_;
  std::set<int> watched_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace base
