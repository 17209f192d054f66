#pragma once
// An account verification in flight, held by the application (at most one). Dropping the task
// cancels the worker, which ends within about one poll and whose outcome is then discarded.
#include <expected>
#include <string>

#include "autoconfig/setup_target.hpp"
#include "base/bounded_run.hpp"
#include "base/channel.hpp"
#include "stored_formats/stored_formats.hpp"
#include "validate/validation_outcome.hpp"
#include "validate/verification_options.hpp"

namespace mail::validate {

struct VerificationTask {
  SetupTarget target;
  base::Receiver<ValidationOutcome> outcome;
  StoredConfig config;  // the settings being verified, password included
  base::CancelOnDrop cancel;
};

// Starts "mail-account-validation" for `config`. Fails with "Couldn’t start account
// verification: {}" (the system's reason) when no thread can be made.
std::expected<VerificationTask, std::string> start_verification(StoredConfig config,
                                                                SetupTarget target,
                                                                VerificationOptions options = {});

}  // namespace mail::validate
