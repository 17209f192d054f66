#pragma once
// How much of each frame the launch backlogs (seeding the document, copying the messages for the
// search catalogue) may take. A frame that answers input gets what the interaction leaves of
// kInteraction less kMargin: the time since the input came, and what such frames have lately spent
// on all else (state, layout, paint), are taken off; never more than kAnswering, since its own
// cost is known only once it is painted. A frame without input gets kIdle, so the backlogs finish
// promptly while the window is left alone. Every frame gets kAtLeast, so they finish under
// continuous input too. UI thread only.
#include <chrono>
#include <optional>

#include "base/time_budget.hpp"

namespace mail::app {

class BacklogPacing {
 public:
  using Clock = base::TimeBudget::Clock;
  // The whole of an interaction: its event, state, layout and paint.
  static constexpr Clock::duration kInteraction = std::chrono::milliseconds(4);
  // Never planned for: what the estimate of all else misses (a frame costlier than lately's, the
  // commit of what was seeded, a busy machine) must not take the interaction past kInteraction.
  static constexpr Clock::duration kMargin = std::chrono::milliseconds(1);
  // The most a frame answering input gives the backlogs. Lately's frames do not tell this one's
  // cost: the first letter typed into the search field repaints the list and the reader after
  // frames that repainted a row, and filling the interaction from lately's would take it past 3 ms.
  static constexpr Clock::duration kAnswering = std::chrono::microseconds(500);
  // Half of a 60 Hz frame: input that comes meanwhile waits no longer than that.
  static constexpr Clock::duration kIdle = std::chrono::milliseconds(8);
  static constexpr Clock::duration kAtLeast = std::chrono::microseconds(250);

  explicit BacklogPacing(base::TimeBudget::Now now);

  // An input event reached the window.
  void input();
  // The frame's sync begins; `after_input` says whether input came since the last frame (the
  // frame loop also counts a new size). The first frame of all gets only kAtLeast: it already
  // does the most.
  void frame_begins(bool after_input);
  // The frame is painted: what it spent beyond the backlogs is remembered when it answered input.
  void frame_ends();

  // A budget of `fraction` of what the frame has left for its backlogs, for a step that `spend`
  // then reports.
  base::TimeBudget budget(double fraction) const;
  // A backlog step that began at `start` is over; its time is taken from the frame's share.
  void spend(Clock::time_point start);
  Clock::time_point now() const { return now_(); }

 private:
  base::TimeBudget::Now now_;
  bool first_ = true;
  std::optional<Clock::time_point> input_at_;  // the first input since the last frame
  bool answering_ = false;                     // the current frame answers input
  Clock::time_point began_{};
  Clock::duration share_{};  // the current frame's, for its backlogs
  Clock::duration spent_{};  // of the share
  // What frames answering input spent beyond the backlogs, the largest lately.
  Clock::duration rest_{};
};

}  // namespace mail::app
