/*
 * Starts a detached worker thread that verifies the account and sends its outcome over a one-shot
 * channel, returning the receiving end, the settings and the cancel guard together as a task.
 */
#include "validate/verification_task.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/thread.hpp"
#include "validate/verification.hpp"

namespace mail::validate {

std::expected<VerificationTask, std::string> start_verification(StoredConfig config,
                                                                SetupTarget target,
                                                                VerificationOptions options) {
  auto [sender, receiver] = base::oneshot<ValidationOutcome>();
  base::CancelOnDrop cancel;
  std::shared_ptr<const std::atomic<bool>> flag = cancel.shared();
  try {
    // config is copied, not moved, because the task below keeps it too; the copied shared flag
    // stays alive for the worker after the task drops its guard.
    base::spawn_detached("mail-account-validation", [config, flag, sender = std::move(sender),
                                                     options = std::move(options)]() mutable {
      validation_worker_main(config, flag, std::move(sender), std::move(options));
    });
  } catch (const std::system_error& error) {
    return std::unexpected(fmt::format("Couldn’t start account verification: {}", error.what()));
  }
  return VerificationTask{std::move(target), std::move(receiver), std::move(config),
                          std::move(cancel)};
}

}  // namespace mail::validate
