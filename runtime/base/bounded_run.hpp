#pragma once
// Work that a caller may stop waiting for: run on its own thread under a time limit while a
// cancel flag is polled. Blocking libraries (libcurl, libetpan) cannot be interrupted at once,
// so the waiter leaves as soon as time runs out or the flag is set; the abandoned work sees its
// own flag set, stops at its next check and its result is dropped.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/channel.hpp"
#include "base/thread.hpp"

namespace base {

// The owner's end of a cancel flag shared with a worker: dropping it sets the flag.
class CancelOnDrop {
 public:
  CancelOnDrop() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  CancelOnDrop(CancelOnDrop&&) noexcept = default;
  CancelOnDrop& operator=(CancelOnDrop&& other) noexcept {
    if (this != &other) {
      cancel();
      flag_ = std::move(other.flag_);
    }
    return *this;
  }
  CancelOnDrop(const CancelOnDrop&) = delete;
  CancelOnDrop& operator=(const CancelOnDrop&) = delete;
  ~CancelOnDrop() { cancel(); }

  void cancel() {
    if (flag_) flag_->store(true);
  }
  // The worker's reference; it outlives this owner.
  const std::shared_ptr<std::atomic<bool>>& shared() const { return flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

enum class RunEnd { finished, timed_out, cancelled, lost };

// The clock a bounded run reads its deadline from. Tests give one they move themselves, so that
// what a run does at its deadline or at a cancel does not depend on how busy the machine is.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
inline std::chrono::steady_clock::time_point steady_now() {
  return std::chrono::steady_clock::now();
}

template <class T>
struct BoundedRun {
  RunEnd end = RunEnd::lost;
  std::optional<T> value;  // set when end is finished
};

// Runs `work` on a detached thread named `thread_name` and waits at most `limit` for its value,
// reading `cancel` before the start and every `poll`. `now` is read once for the deadline and
// once per poll; the run ends at the first poll that sees the flag set or the deadline passed.
// `lost` means the work thread could not start or ended without a value. The work is network
// I/O, so its thread blocks SIGPIPE.
template <class T>
BoundedRun<T> run_bounded(std::string thread_name,
                          std::function<T(const std::atomic<bool>& abandoned)> work,
                          std::chrono::milliseconds limit, const std::atomic<bool>& cancel,
                          std::chrono::milliseconds poll, const SteadyNow& now = steady_now) {
  if (cancel.load()) return {RunEnd::cancelled, std::nullopt};
  const auto deadline = now() + limit;
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = oneshot<T>();
  try {
    spawn_detached(std::move(thread_name),
                   [sender = std::move(sender), abandoned, work = std::move(work)] {
                     block_sigpipe_on_this_thread();
                     sender.send(work(*abandoned));
                   });
  } catch (const std::system_error&) {
    return {RunEnd::lost, std::nullopt};
  }
  for (;;) {
    const auto at = now();
    if (at >= deadline) {
      abandoned->store(true);
      return {RunEnd::timed_out, std::nullopt};
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - at);
    std::optional<T> value = receiver.recv_for(std::min(left, poll));
    if (value) return {RunEnd::finished, std::move(value)};
    std::optional<T> late;
    const TryRecv state = receiver.try_recv(late);
    if (state == TryRecv::value) return {RunEnd::finished, std::move(late)};
    if (state == TryRecv::disconnected) return {RunEnd::lost, std::nullopt};
    if (cancel.load()) {
      abandoned->store(true);
      return {RunEnd::cancelled, std::nullopt};
    }
  }
}

}  // namespace base
