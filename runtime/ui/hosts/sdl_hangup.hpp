#pragma once
// Closing the terminal Mail was started from hangs it up, and a hangup's default action ends the
// process at once, before anything is written. SDL turns only an interrupt and a termination into
// its quit event; a hangup becomes one here, so the window ends as a close ends it.
// No handler runs: the signal is kept pending in every thread and taken by a watcher thread, which
// may then call anything (SDL_PushEvent is thread-safe) and shares no state with a handler.
#include <signal.h>

#include <thread>

namespace zelk_ui::hosts {

// Keeps hangups pending, on the calling thread and on every thread started from it from now on
// (they inherit its signal mask): made before any thread starts. A hangup ignored from the start
// (`nohup`) stays ignored. At the end, one that came while the window was closing is dropped and
// the mask is as before.
class HangupBlock {
 public:
  HangupBlock();
  ~HangupBlock();
  HangupBlock(const HangupBlock&) = delete;
  HangupBlock& operator=(const HangupBlock&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
  bool was_blocked_ = false;
};

// While it lives, a pending hangup becomes SDL's quit event; needs SDL's event system running.
class HangupWatch {
 public:
  explicit HangupWatch(const HangupBlock& block);
  // No hangup is taken from now on; the thread is woken, so it ends at once, and is joined when
  // the watch goes.
  void stop();

 private:
  std::jthread thread_;
};

}  // namespace zelk_ui::hosts
