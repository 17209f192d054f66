#pragma once
// A share of a frame for work that can wait: the work goes in small steps and asks between them
// whether its share is spent. The clock is passed in, so a test can drive it.
#include <chrono>
#include <functional>
#include <utility>

namespace base {

class TimeBudget {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // Spent once `now` reads `until` or later.
  TimeBudget(Now now, Clock::time_point until) : now_(std::move(now)), until_(until) {}
  // Spent from the start: the work does only its least step.
  static TimeBudget spent() { return TimeBudget(nullptr, {}); }
  // Never spent: the work is done whole.
  static TimeBudget unlimited() { return TimeBudget(nullptr, Clock::time_point::max()); }

  bool is_spent() const {
    if (!now_) return until_ != Clock::time_point::max();
    return now_() >= until_;
  }

 private:
  Now now_;
  Clock::time_point until_;
};

}  // namespace base
