#pragma once
// Another X client can destroy the window (a window manager going down with it, `xdotool
// windowclose`): SDL reports nothing of it, and every later request on the window fails. The
// server's DestroyNotify for the window is the sure sign; SDL hands it over as a system event.
#include <SDL.h>

namespace zelk_ui::hosts {

class WindowGoneWatch {
 public:
  // Asks SDL for the system's own events when `window` is an X11 window; watches nothing else.
  explicit WindowGoneWatch(SDL_Window* window);

  // True when `e` says the window no longer exists.
  bool gone(const SDL_Event& e) const;

 private:
  unsigned long x_window_ = 0;  // 0: not an X11 window
};

}  // namespace zelk_ui::hosts
