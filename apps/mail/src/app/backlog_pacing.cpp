/*
 * Sizes each frame's time for the launch backlogs. frame_begins picks the share, budget hands a
 * step part of what remains, spend charges each finished step, and frame_ends updates the estimate
 * of other cost, only for frames that answer input. budget and spend count only since the last
 * frame_begins.
 */
#include "app/backlog_pacing.hpp"

#include <algorithm>
#include <utility>

namespace mail::app {

BacklogPacing::BacklogPacing(base::TimeBudget::Now now)
    : now_(now ? std::move(now) : base::TimeBudget::Now(&Clock::now)) {}

void BacklogPacing::input() {
  if (!input_at_) input_at_ = now_();
}

void BacklogPacing::frame_begins(bool after_input) {
  began_ = now_();
  spent_ = Clock::duration::zero();
  answering_ = after_input || input_at_.has_value();
  if (first_) {
    share_ = kAtLeast;
  } else if (answering_) {
    const Clock::duration waited = began_ - input_at_.value_or(began_);
    // For example, 0.2 ms after input with rest_ at 1.5 ms: 4 − 1 − 0.2 − 1.5 = 1.3 ms, clamped
    // down to kAnswering, 0.5 ms. With rest_ at 2.9 ms the result is negative, and kAtLeast
    // applies.
    share_ = std::clamp(kInteraction - kMargin - waited - rest_, kAtLeast, kAnswering);
  } else {
    share_ = kIdle;
  }
  first_ = false;
  input_at_.reset();
}

void BacklogPacing::frame_ends() {
  if (!answering_) return;
  answering_ = false;
  const Clock::duration rest = now_() - began_ - spent_;
  // The largest lately, let down slowly: one cheap frame must not hand the next costly one the
  // whole interaction.
  rest_ = std::max(rest, rest_ - (rest_ - rest) / 4);
}

base::TimeBudget BacklogPacing::budget(double fraction) const {
  const Clock::duration left = std::max(Clock::duration::zero(), share_ - spent_);
  return base::TimeBudget(now_, now_() + std::chrono::duration_cast<Clock::duration>(
                                             left * std::clamp(fraction, 0.0, 1.0)));
}

void BacklogPacing::spend(Clock::time_point start) {
  spent_ += now_() - start;
}

}  // namespace mail::app
