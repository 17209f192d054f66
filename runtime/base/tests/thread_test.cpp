#include "base/thread.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "base/bounded_run.hpp"

namespace {

using namespace std::chrono_literals;

// Writes to a socket whose peer has closed; gives the errno of the failed write. Without
// SIGPIPE blocked on the calling thread the process dies here instead.
int write_to_closed_peer() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  ::close(ends[1]);
  const char byte = 'x';
  const ssize_t written = ::write(ends[0], &byte, 1);
  const int error = written < 0 ? errno : 0;
  ::close(ends[0]);
  return error;
}

TEST(BlockSigpipe, ClosedPeerFailsTheWriteInsteadOfEndingTheProcess) {
  struct Case {
    const char* name;
    std::function<int()> run_on_worker;
  };
  const Case cases[] = {
      {"thread that blocks it itself",
       [] {
         int error = 0;
         base::spawn_joinable("sigpipe-test", [&] {
           base::block_sigpipe_on_this_thread();
           error = write_to_closed_peer();
         }).join();
         return error;
       }},
      {"bounded run's work thread",
       [] {
         const std::atomic<bool> cancel{false};
         auto run = base::run_bounded<int>(
             "sigpipe-bounded", [](const std::atomic<bool>&) { return write_to_closed_peer(); },
             10s, cancel, 50ms);
         return run.end == base::RunEnd::finished ? *run.value : -1;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run_on_worker(), EPIPE) << c.name;
  }
}

// The run's clock is the test's: it moves `step` at each reading and sets the cancel flag at
// reading `cancel_at`, so where a run ends is counted in polls, never measured in time.
TEST(BoundedRun, EndsAtThePollThatSeesTheCancelOrThePassedDeadline) {
  struct Case {
    const char* name;
    std::chrono::milliseconds step;
    int cancel_at;  // 0: never
    base::RunEnd end;
    int readings;
  };
  const Case cases[] = {
      {"cancel while the clock stands still", 0ms, 4, base::RunEnd::cancelled, 4},
      {"cancel at the first poll", 0ms, 2, base::RunEnd::cancelled, 2},
      // Readings at 0 (deadline 35), 10, 20, 30, 40.
      {"deadline passed at the fifth reading", 10ms, 0, base::RunEnd::timed_out, 5},
  };
  for (const Case& c : cases) {
    std::atomic<bool> cancel{false};
    int readings = 0;
    const base::SteadyNow now = [&] {
      ++readings;
      if (readings == c.cancel_at) cancel.store(true);
      return std::chrono::steady_clock::time_point{} + c.step * (readings - 1);
    };
    // The work holds until the run abandons it and says so.
    auto saw_abandoned = std::make_shared<std::promise<void>>();
    auto abandoned_seen = saw_abandoned->get_future();
    const auto run = base::run_bounded<int>(
        "bounded-test",
        [saw_abandoned](const std::atomic<bool>& abandoned) {
          while (!abandoned.load()) std::this_thread::sleep_for(1ms);
          saw_abandoned->set_value();
          return 1;
        },
        35ms, cancel, 1ms, now);
    EXPECT_EQ(run.end, c.end) << c.name;
    EXPECT_EQ(readings, c.readings) << c.name;
    EXPECT_FALSE(run.value.has_value()) << c.name;
    EXPECT_EQ(abandoned_seen.wait_for(10s), std::future_status::ready) << c.name;
  }
}

}  // namespace
