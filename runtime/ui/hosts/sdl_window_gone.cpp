#include "ui/hosts/sdl_window_gone.hpp"

#include <SDL_syswm.h>

namespace zelk_ui::hosts {

WindowGoneWatch::WindowGoneWatch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11)
    return;
  x_window_ = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Called on the thread whose request found the connection gone, the UI thread (SDL's requests
  // on this display are all made there); the request then returns, and so does every later one.
  XSetIOErrorExitHandler(info.info.x11.display, &note_lost_connection, this);
}

void WindowGoneWatch::note_lost_connection(Display*, void* watch) {
  static_cast<WindowGoneWatch*>(watch)->connection_lost_ = true;
}

bool WindowGoneWatch::gone(const SDL_Event& e) const {
  if (x_window_ == 0 || e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == x_window_;
}

}  // namespace zelk_ui::hosts
