#pragma once
// A private X server for tests that open windows: Xvfb on a free display number that it picks
// itself (-displayfd), stopped when the object goes away.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace zelk_ui::testing {

class Xvfb {
 public:
  // Starts the server with one screen of `screen` (WIDTHxHEIGHTxDEPTH); `display()` is empty when
  // Xvfb is missing or failed to start.
  explicit Xvfb(const std::string& screen = "1024x768x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::optional<std::string>& display() const { return display_; }
  // Replaces the desktop's resources (what xrdb leaves on the root window), or removes them.
  void set_resources(const std::optional<std::string>& text) const;
  // Puts the pointer at (x, y) on the screen.
  void move_pointer(int x, int y) const;
  // Waits up to `timeout` for a window to be shown, then resizes it as a user dragging its edge
  // would; false when none was shown.
  bool resize_shown_window(int width, int height, std::chrono::milliseconds timeout) const;

 private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
};

}  // namespace zelk_ui::testing
