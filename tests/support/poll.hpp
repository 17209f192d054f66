#pragma once
// Waiting in tests for work on another thread (the engine, a picker, a server) without a fixed
// sleep: take one step, ask whether it is done, pause briefly, until a limit passes.
#include <chrono>
#include <thread>

namespace test_support {

// Runs `step` and then asks `done`, until `done` holds or `limit` has passed, pausing `pause`
// between rounds; answers whether `done` held. The last round runs at or after the limit, so a
// step that finished just in time is still seen.
template <class Step, class Done>
bool repeat_until(Step&& step, Done&& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
}

// The same with nothing to do between the questions.
template <class Done>
bool poll_until(Done&& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
  return repeat_until([] {}, done, limit, pause);
}

}  // namespace test_support
