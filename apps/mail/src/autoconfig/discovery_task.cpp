/*
 * Starts one detached discovery thread and returns the task that waits for its result. The worker
 * gets the sender half of a one-shot channel and a shared view of the cancel flag. The task keeps
 * the receiver and the CancelOnDrop that owns the flag.
 */
#include "autoconfig/discovery_task.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/thread.hpp"
#include "base/unicode.hpp"

namespace mail::autoconfig {

std::expected<DiscoveryTask, std::string> start_discovery(std::string email, SetupTarget target,
                                                          StoredConfig config,
                                                          DiscoveryOptions options) {
  // Trimmed before the thread starts, so the worker's domain check sees the address without
  // surrounding whitespace.
  email = std::string(base::unicode::trim(email));
  auto [sender, receiver] = base::oneshot<DiscoveryResult>();
  base::CancelOnDrop cancel;
  // The worker holds only this shared pointer, so the flag stays valid after the task is dropped.
  std::shared_ptr<const std::atomic<bool>> flag = cancel.shared();
  try {
    base::spawn_detached(
        "mail-provider-discovery", [email = std::move(email), flag, sender = std::move(sender),
                                    options = std::move(options)]() mutable {
          discovery_worker_main(std::move(email), flag, std::move(sender), std::move(options));
        });
  } catch (const std::system_error& error) {
    // Only a system_error from spawning is caught. Its reason becomes the task's error string.
    return std::unexpected(fmt::format("Couldn’t start provider discovery: {}", error.what()));
  }
  return DiscoveryTask{std::move(target), std::move(receiver), std::move(config),
                       std::move(cancel)};
}

}  // namespace mail::autoconfig
