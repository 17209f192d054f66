#pragma once
// Xlib's default error handler ends the process. A request that races the window's own
// destruction (a wake-up sent to a window being closed) must never turn a clean exit into a
// failure, nor end a session mid-work: such errors are logged and the window carries on.

namespace zelk_ui::hosts {

// Takes effect only when SDL drives X11; call after the video system has started.
void log_x_errors_instead_of_exiting();

}  // namespace zelk_ui::hosts
