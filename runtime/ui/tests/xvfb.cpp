/*
 * Starts a private Xvfb server for the UI tests and drives it through short Xlib connections. The
 * constructor forks and execs the server with a pipe on which the server reports its display
 * number, which is stored in display_. When the binary is missing or the start fails, display_
 * stays unset, the connect fails, and each helper returns at once. set_resources, move_pointer and
 * resize_shown_window each open, change and sync their own connection. The destructor stops the
 * server with SIGTERM and reaps it.
 */
#include "xvfb.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace zelk_ui::testing {

Xvfb::Xvfb(const std::string& screen) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // Without -noreset the server resets whenever its last client leaves, and a test that
    // connects in that moment is turned away.
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", "-nocursor", "-noreset", static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit skips the atexit handlers and stream buffers that fork
    // copied from the parent.
    _exit(127);
  }
  // The parent closes its write end so that read sees end of file if the server exits before
  // writing.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes the display number followed by a newline once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Reads until a newline, end of file, an error, or 10 seconds without data, keeping partial
  // digits across reads.
  while (number.find('\n') == std::string::npos && poll(&p, 1, 10'000) == 1) {
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // An empty line or a missing newline leaves display_ unset. For example, "99\n" gives ":99".
  if (const auto nl = number.find('\n'); nl != std::string::npos && nl > 0)
    display_ = ":" + number.substr(0, nl);
}

namespace {

// A short connection of the test's own; the server keeps what it changes (-noreset).
using Connection = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

Connection connect(const std::optional<std::string>& display) {
  return Connection(display ? XOpenDisplay(display->c_str()) : nullptr, &XCloseDisplay);
}

}  // namespace

void Xvfb::set_resources(const std::optional<std::string>& text) const {
  const Connection x = connect(display_);
  if (!x) return;
  const Window root = DefaultRootWindow(x.get());
  if (text) {
    // Replaces the root window's RESOURCE_MANAGER property with the text as 8-bit string data.
    // Absent text deletes the property instead.
    XChangeProperty(x.get(), root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text->data()),
                    static_cast<int>(text->size()));
  } else {
    XDeleteProperty(x.get(), root, XA_RESOURCE_MANAGER);
  }
  // XSync makes the server apply the change before the connection closes and the test goes on.
  XSync(x.get(), False);
}

void Xvfb::move_pointer(int x, int y) const {
  const Connection c = connect(display_);
  if (!c) return;
  // Moves the pointer to absolute x, y on the root window, whatever window lies under it.
  XWarpPointer(c.get(), None, DefaultRootWindow(c.get()), 0, 0, 0, 0, x, y);
  XSync(c.get(), False);
}

bool Xvfb::resize_shown_window(int width, int height, std::chrono::milliseconds timeout) const {
  const Connection c = connect(display_);
  if (!c) return false;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> shown;
    // Keeps the last viewable, non-override-redirect top-level child in the stacking order, so
    // popups are skipped. It polls every 10 ms until such a window is mapped or the timeout
    // passes.
    if (XQueryTree(c.get(), DefaultRootWindow(c.get()), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(c.get(), children[i], &a) != 0 && a.map_state == IsViewable &&
            a.override_redirect == False)
          shown = children[i];
      }
      if (children != nullptr) XFree(children);
    }
    if (shown) {
      XResizeWindow(c.get(), *shown, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XSync(c.get(), False);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so no zombie process outlives the test.
    waitpid(pid_, &status, 0);
  }
}

}  // namespace zelk_ui::testing
