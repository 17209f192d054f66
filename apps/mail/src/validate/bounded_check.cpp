/*
 * Runs one check through base::run_bounded on a thread named "mail-verify-io" and maps how the run
 * ended onto a CheckResult. A finished run gives the check's own result, and a timeout or
 * cancellation gives a fixed sentence.
 */
#include "validate/bounded_check.hpp"

#include "base/bounded_run.hpp"

namespace mail::validate {

CheckResult run_check_with_timeout(
    std::function<CheckResult(const std::atomic<bool>& abandoned)> check,
    const std::atomic<bool>& cancel, const VerificationOptions& options) {
  auto run = base::run_bounded<CheckResult>("mail-verify-io", std::move(check), options.check_limit,
                                            cancel, options.cancel_poll, options.now);
  switch (run.end) {
    case base::RunEnd::finished:
      return std::move(*run.value);
    case base::RunEnd::timed_out:
      return std::unexpected(std::string("Account verification timed out"));
    case base::RunEnd::cancelled:
      return std::unexpected(std::string("Account verification cancelled"));
    // A lost run, or any end not listed, falls through to the "ended without a result" sentence.
    case base::RunEnd::lost:
      break;
  }
  return std::unexpected(std::string("Account verification ended without a result"));
}

}  // namespace mail::validate
