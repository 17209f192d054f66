#include "ui/hosts/sdl_x11_errors.hpp"

#include <X11/Xlib.h>

#include <string>

#include "base/log.hpp"

namespace zelk_ui::hosts {

namespace {

int log_x_error(Display*, XErrorEvent* error) {
  base::log::warn("zelk_ui", "X request failed; the window carries on",
                  {{"error_code", std::to_string(error->error_code)},
                   {"request_code", std::to_string(error->request_code)}});
  return 0;
}

}  // namespace

void log_x_errors_instead_of_exiting() {
  XSetErrorHandler(&log_x_error);
}

}  // namespace zelk_ui::hosts
