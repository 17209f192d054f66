#pragma once
// One server check under the verification's time limit and cancel poll: the check runs on its
// own thread; the caller gets "Account verification timed out" or "Account verification
// cancelled" as soon as either happens, and the abandoned check ends on its own.
#include <atomic>
#include <expected>
#include <functional>
#include <string>

#include "validate/verification_options.hpp"

namespace mail::validate {

using CheckResult = std::expected<void, std::string>;

CheckResult run_check_with_timeout(
    std::function<CheckResult(const std::atomic<bool>& abandoned)> check,
    const std::atomic<bool>& cancel, const VerificationOptions& options);

}  // namespace mail::validate
