#pragma once
// A test's own connection to an X server: finds a process's window, reads what the server holds
// of it, and closes it as a window manager would. Keeps Xlib's macros out of the tests.
#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "scaled_image.hpp"

namespace mail::testing {

using XWindow = unsigned long;

class XServer {
 public:
  explicit XServer(const std::string& display);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool connected() const;
  // The mapped top-level window that process `pid` owns, if it has one yet.
  std::optional<XWindow> window_of(pid_t pid) const;
  // What the server holds of the window's contents.
  Image capture(XWindow window) const;
  // The window once its first frame is there: painted, and the same in two captures running.
  // Empty when that does not happen within `patience_seconds`.
  Image settled(XWindow window, int patience_seconds) const;
  // Asks the window to close, as a window manager does.
  void close(XWindow window) const;
  // Destroys the window from this connection, as a failing window manager can.
  void destroy(XWindow window) const;
  // Closes the connection of the client that owns the window, as `xkill` does.
  void kill_client(XWindow window) const;
  // x, y, width and height on the screen.
  std::array<int, 4> placement(XWindow window) const;
  // Replaces the resource database on the root window, as `xrdb -load` does; none removes it.
  void set_resources(const std::optional<std::string>& text) const;
  // From now on, counts the top-level windows the server maps.
  void watch_maps();
  int maps_seen();

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};

}  // namespace mail::testing
