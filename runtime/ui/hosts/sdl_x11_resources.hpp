#pragma once
// The desktop's X resources (Xft.dpi among them) as xrdb leaves them on the root window, read
// afresh whenever they change: a desktop that changes its scale rewrites them while Mail runs.
#include <SDL.h>

#include <optional>
#include <string>

struct _XDisplay;

namespace zelk_ui::hosts {

// The same text as X11Resources::read, asked of the X server that DISPLAY names over a short
// connection of its own, before the video system is up; none when there is no server to ask.
std::optional<std::string> read_display_resources();

class X11Resources {
 public:
  // Watches the root window of `window`'s display when it is an X11 window (nothing otherwise).
  explicit X11Resources(SDL_Window* window);

  bool available() const { return display_ != nullptr; }
  // The resource database's text; none when the root window holds none (or not on X11).
  std::optional<std::string> read() const;
  // True when `e` says the resource database was replaced or removed.
  bool changed(const SDL_Event& e) const;

 private:
  _XDisplay* display_ = nullptr;  // SDL's connection, owned by SDL
  unsigned long root_ = 0;
  unsigned long atom_ = 0;
};

}  // namespace zelk_ui::hosts
