#include "ui/hosts/sdl_hangup.hpp"

#include <SDL.h>

#include <ctime>

#include "base/log.hpp"
#include "base/thread.hpp"

namespace zelk_ui::hosts {

namespace {

sigset_t hangup_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

HangupBlock::HangupBlock() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  const sigset_t hangup = hangup_set();
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &hangup, &previous) != 0) return;
  was_blocked_ = sigismember(&previous, SIGHUP) == 1;
  active_ = true;
}

HangupBlock::~HangupBlock() {
  if (!active_ || was_blocked_) return;
  // Standard signals do not queue: one pending hangup at most.
  const sigset_t hangup = hangup_set();
  const timespec now{};
  (void)sigtimedwait(&hangup, nullptr, &now);
  pthread_sigmask(SIG_UNBLOCK, &hangup, nullptr);
}

// A thread waiting with a timeout rather than a signalfd: the host waits inside SDL, which cannot
// wait on a descriptor of ours too, and a wake-up a tenth of a second costs nothing.
HangupWatch::HangupWatch(const HangupBlock& block) {
  if (!block.active()) return;
  thread_ = std::jthread([](std::stop_token stop) {
    base::set_current_thread_name("hangup-watch");
    const sigset_t hangup = hangup_set();
    constexpr timespec kWait{0, 100'000'000};
    while (!stop.stop_requested()) {
      if (sigtimedwait(&hangup, nullptr, &kWait) != SIGHUP || stop.stop_requested()) continue;
      base::log::info("zelk_ui", "the terminal hung up; closing");
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  });
}

void HangupWatch::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // A hangup sent to the watcher alone (blocked there as everywhere) ends its wait now instead of
  // at the end of its tenth of a second, which closing the window would otherwise wait out.
  (void)pthread_kill(thread_.native_handle(), SIGHUP);
}

}  // namespace zelk_ui::hosts
