#pragma once
// Another X client can take the window away: destroy it (a window manager going down with it,
// `xdotool windowclose`) or close Mail's connection to the display (`xkill`). SDL reports neither:
// every later request fails, and Xlib ends the process on a lost connection, before anything is
// written. The server's DestroyNotify for the window, which SDL hands over as a system event, and
// Xlib's exit handler for the lost connection tell the host instead, so it closes as on a close.
#include <SDL.h>

struct _XDisplay;

namespace zelk_ui::hosts {

class WindowGoneWatch {
 public:
  // Watches `window` when it is an X11 window (nothing otherwise): asks SDL for the system's own
  // events and keeps Xlib from ending the process when the display's connection is lost.
  explicit WindowGoneWatch(SDL_Window* window);
  // Xlib keeps the watch's address until the display is closed.
  WindowGoneWatch(const WindowGoneWatch&) = delete;
  WindowGoneWatch& operator=(const WindowGoneWatch&) = delete;

  // True when `e` says the window no longer exists.
  bool gone(const SDL_Event& e) const;
  // True once the connection to the display is lost; every request on it does nothing since.
  bool connection_lost() const { return connection_lost_; }

 private:
  static void note_lost_connection(_XDisplay* display, void* watch);

  unsigned long x_window_ = 0;  // 0: not an X11 window
  bool connection_lost_ = false;
};

}  // namespace zelk_ui::hosts
