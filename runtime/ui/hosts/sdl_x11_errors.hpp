#pragma once
// Xlib's default error handler ends the process. A request that races the window's own
// destruction (a wake-up sent to a window being closed) must never turn a clean exit into a
// failure, nor end a session mid-work: such errors are logged and ignored. A window that another
// client destroyed is noticed by its own event (sdl_window_gone.hpp), not by these errors. A lost
// connection is logged too; whether the process ends then is up to the connection's exit handler.

namespace zelk_ui::hosts {

// Call before the video system starts: SDL keeps the handler it finds and puts it back as it
// closes its connections, which is when the error of a last wake-up sent to the closed window
// (on SDL's second connection, not ordered with the first) arrives. Harmless without X11.
void log_x_errors_instead_of_exiting();

}  // namespace zelk_ui::hosts
