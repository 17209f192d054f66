#include "ui/hosts/sdl_x11_errors.hpp"

#include <X11/Xlib.h>

#include <string>

#include "base/log.hpp"

namespace zelk_ui::hosts {

namespace {

int log_x_error(Display*, XErrorEvent* error) {
  base::log::warn("zelk_ui", "an X request failed and was ignored",
                  {{"error_code", std::to_string(error->error_code)},
                   {"request_code", std::to_string(error->request_code)},
                   {"resource", std::to_string(error->resourceid)}});
  return 0;
}

// Xlib's own handler ends the process; what happens next is left to the connection's exit
// handler (sdl_window_gone.hpp), which by default ends it all the same.
int log_lost_connection(Display* display) {
  base::log::warn("zelk_ui", "the connection to the display was lost",
                  {{"display", DisplayString(display)}});
  return 0;
}

}  // namespace

void log_x_errors_instead_of_exiting() {
  XSetErrorHandler(&log_x_error);
  XSetIOErrorHandler(&log_lost_connection);
}

}  // namespace zelk_ui::hosts
