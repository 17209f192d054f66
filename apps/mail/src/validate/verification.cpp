/*
 * Verifies an account in three stages and stops at the first that fails: the form checks, the IMAP
 * login, then the SMTP handshake. The worker entry runs this once and sends the single outcome
 * through its Sender.
 */
#include "validate/verification.hpp"

#include <fmt/format.h>

#include "validate/field_checks.hpp"
#include "validate/imap_check.hpp"
#include "validate/smtp_check.hpp"

namespace mail::validate {

ValidationOutcome verify_account_settings(const StoredConfig& config,
                                          const std::atomic<bool>& cancel,
                                          const VerificationOptions& options) {
  if (const auto issues = validate_account_fields(config); !issues.empty()) {
    // Only the first issue's message is shown, in the fixed order of the field checks.
    return ValidationOutcome::invalid(issues.front().message);
  }
  if (auto imap = check_imap_login(config, cancel, options); !imap) {
    // For example, a blank host after trimming gives "IMAP login failed: no IMAP host".
    return ValidationOutcome::failed(fmt::format("IMAP login failed: {}", imap.error()));
  }
  if (auto smtp = check_smtp_handshake(config, cancel, options); !smtp) {
    return ValidationOutcome::failed(fmt::format("SMTP handshake failed: {}", smtp.error()));
  }
  return ValidationOutcome::ok();
}

ValidationOutcome verify_unless_cancelled(const StoredConfig& config,
                                          const std::atomic<bool>& cancel,
                                          const VerificationOptions& options) {
  // Cancellation is first checked here, before any work; later cancels are noticed inside the
  // bounded checks.
  if (cancel.load()) return ValidationOutcome::failed("Account verification cancelled");
  return verify_account_settings(config, cancel, options);
}

// config and options arrive by value, and the shared_ptr keeps the cancel flag alive for as long
// as this thread runs.
void validation_worker_main(StoredConfig config, std::shared_ptr<const std::atomic<bool>> cancel,
                            base::Sender<ValidationOutcome> outcome, VerificationOptions options) {
  outcome.send(verify_unless_cancelled(config, *cancel, options));
}

}  // namespace mail::validate
