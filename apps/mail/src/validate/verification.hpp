#pragma once
// A whole account verification: the field checks, then the IMAP login, then the SMTP
// handshake, with exactly the settings and credential that were entered. Runs on the
// "mail-account-validation" thread; the outcome goes back over a one-shot channel.
#include <atomic>
#include <memory>

#include "base/channel.hpp"
#include "stored_formats/stored_formats.hpp"
#include "validate/validation_outcome.hpp"
#include "validate/verification_options.hpp"

namespace mail::validate {

// Invalid(first field issue), Failed("IMAP login failed: {}"), Failed("SMTP handshake failed:
// {}") or Ok.
ValidationOutcome verify_account_settings(const StoredConfig& config,
                                          const std::atomic<bool>& cancel,
                                          const VerificationOptions& options = {});

// Failed("Account verification cancelled") when the flag is already set; else the above.
ValidationOutcome verify_unless_cancelled(const StoredConfig& config,
                                          const std::atomic<bool>& cancel,
                                          const VerificationOptions& options = {});

// The thread body: verify, send the outcome (a receiver that is gone is ignored), end.
void validation_worker_main(StoredConfig config, std::shared_ptr<const std::atomic<bool>> cancel,
                            base::Sender<ValidationOutcome> outcome, VerificationOptions options);

}  // namespace mail::validate
