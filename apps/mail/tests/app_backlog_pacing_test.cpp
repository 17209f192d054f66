// The launch backlogs' share of each frame: what an interaction leaves of its budget, more when
// the window is left alone, never nothing.
#include <gtest/gtest.h>

#include "app/backlog_pacing.hpp"

namespace {

using mail::app::BacklogPacing;
using Clock = BacklogPacing::Clock;
using namespace std::chrono_literals;

// A clock that stands still until the test moves it.
struct Pacing {
  Clock::time_point at{std::chrono::hours(1)};
  BacklogPacing pacing{[this] { return at; }};

  // How long a budget of `fraction` lasts from now.
  Clock::duration lasts(double fraction) {
    const base::TimeBudget budget = pacing.budget(fraction);
    const Clock::time_point start = at;
    Clock::duration left{};
    for (; left < 1s && !budget.is_spent(); left += 10us) at = start + left + 10us;
    at = start;
    return left;
  }
  // A frame that answers input which came `waited` before it, and costs `rest` beyond the backlogs.
  void answered_frame(Clock::duration waited, Clock::duration rest) {
    pacing.input();
    at += waited;
    pacing.frame_begins(false);
    at += rest;
    pacing.frame_ends();
  }
};

TEST(BacklogPacing, AFrameAnsweringInputGetsWhatTheInteractionLeaves) {
  Pacing p;
  p.pacing.frame_begins(false);  // the first frame of all
  EXPECT_EQ(p.lasts(1), BacklogPacing::kAtLeast);
  p.pacing.frame_ends();

  p.pacing.frame_begins(false);
  EXPECT_EQ(p.lasts(1), BacklogPacing::kIdle) << "a frame without input";
  EXPECT_EQ(p.lasts(0.5), BacklogPacing::kIdle / 2);
  p.pacing.frame_ends();

  // Such frames lately spent 2.2 ms on all else; this one's input came 0.5 ms before it, and a
  // margin is left for what the estimate misses.
  p.answered_frame(0ms, 2200us);
  p.pacing.input();
  p.at += 500us;
  p.pacing.frame_begins(false);
  EXPECT_EQ(p.lasts(1), BacklogPacing::kInteraction - BacklogPacing::kMargin - 2700us);
  EXPECT_EQ(p.lasts(1), 300us);
  // A step's time is taken from what is left.
  const Clock::time_point start = p.at;
  p.at += 100us;
  p.pacing.spend(start);
  EXPECT_EQ(p.lasts(1), 200us);
  p.at += 1200us;
  p.pacing.frame_ends();

  // A new size counts as input although no event reached the application; what lately's frames
  // leave is more than such a frame ever takes.
  p.pacing.frame_begins(true);
  EXPECT_EQ(p.lasts(1), BacklogPacing::kAnswering);
}

TEST(BacklogPacing, CostlyFramesLeaveTheLeastAndCheapOnesGiveMoreBackSlowly) {
  Pacing p;
  p.pacing.frame_begins(false);
  p.pacing.frame_ends();
  p.answered_frame(0ms, 5ms);
  p.pacing.frame_begins(true);
  EXPECT_EQ(p.lasts(1), BacklogPacing::kAtLeast) << "nothing is left, but the backlog moves";
  p.pacing.frame_ends();  // a frame that cost nothing
  // After one cheap frame the next is still expected to cost most of what the costly ones did.
  p.pacing.frame_begins(true);
  EXPECT_EQ(p.lasts(1), BacklogPacing::kAtLeast);
  p.pacing.frame_ends();
  for (int i = 0; i < 20; ++i) {
    p.pacing.frame_begins(true);
    p.pacing.frame_ends();
  }
  // However cheap lately's frames, this one's cost is not known before it is painted: the first
  // letter typed into the search field repaints the whole list and reader.
  p.pacing.frame_begins(true);
  EXPECT_EQ(p.lasts(1), BacklogPacing::kAnswering);
}

}  // namespace
