/*
 * Drives a live X server from tests through one Xlib connection: it finds a process's viewable
 * top-level window by its _NET_WM_PID, copies the window's pixels, waits until they stop changing,
 * asks it to close or destroys it, reads its position, sets or clears the root's RESOURCE_MANAGER
 * property, and counts map events. Every method uses the Display held in Connection, which closes
 * it when the XServer goes away; none of them checks connected() first. watch_maps has to run
 * before maps_seen, because it selects the events and resets the count.
 */
#include "x_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace mail::testing {

namespace {

// Windows come and go while a test looks at them: a window of another client may be destroyed
// between listing the root's children and reading one's properties. Such a request fails and the
// caller sees the failure in its result; Xlib's default handler would end the test program.
int let_the_caller_see_the_failure(Display*, XErrorEvent*) {
  // Ignoring the error lets the failed Xlib call return its failure status to the caller.
  return 0;
}

}  // namespace

// maps counts MapNotify events since the last watch_maps.
struct XServer::Connection {
  Display* display = nullptr;
  int maps = 0;
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

XServer::XServer(const std::string& display) : c_(std::make_unique<Connection>()) {
  // A server busy with other clients can turn a connection away for a moment.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Retries every 50 ms for up to 5 s; if every try fails, display stays null and connected() is
  // false.
  while ((c_->display = XOpenDisplay(display.c_str())) == nullptr &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The handler applies to the whole process, not only this connection.
  XSetErrorHandler(&let_the_caller_see_the_failure);
}

XServer::~XServer() = default;

bool XServer::connected() const {
  return c_->display != nullptr;
}

std::optional<XWindow> XServer::window_of(pid_t pid) const {
  Display* d = c_->display;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::optional<XWindow> found;
  // Only direct children of the root are examined; if the query fails, the result is empty.
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit CARDINAL item; Xlib returns format-32 data as an array of long, hence
    // the unsigned long read.
    if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      XWindowAttributes attributes{};
      // Unmapped windows of the same process are skipped, and the loop stops at the first match.
      if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
          XGetWindowAttributes(d, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

Image XServer::capture(XWindow window) const {
  Display* d = c_->display;
  XWindowAttributes attributes{};
  Image out;
  // A window that is gone or fails to answer yields an empty Image.
  if (XGetWindowAttributes(d, window, &attributes) == 0) return out;
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x)
      out.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) | 0xff000000u);
  }
  XDestroyImage(image);
  return out;
}

// Returns a capture once two captures taken 20 ms apart are identical and not all one colour; a
// window filled with one colour never counts. Returns an empty Image when patience runs out.
Image XServer::settled(XWindow window, int patience_seconds) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(patience_seconds);
  Image last;
  while (std::chrono::steady_clock::now() < until) {
    Image now = capture(window);
    const bool painted =
        !now.pixels.empty() &&
        std::ranges::any_of(now.pixels, [&](std::uint32_t p) { return p != now.pixels[0]; });
    if (painted && now.pixels == last.pixels) return now;
    last = std::move(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// Sends WM_DELETE_WINDOW through WM_PROTOCOLS, which lets the client decide how to close; XFlush
// sends it without waiting for a reply.
void XServer::close(XWindow window) const {
  Display* d = c_->display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
}

void XServer::destroy(XWindow window) const {
  XDestroyWindow(c_->display, window);
  // XSync makes the request complete, and any error reach the handler, before returning.
  XSync(c_->display, False);
}

void XServer::kill_client(XWindow window) const {
  XKillClient(c_->display, window);
  XSync(c_->display, False);
}

// Returns the window's origin in root coordinates followed by its width and height; if the window
// is gone, width and height stay 0 from the zeroed attributes.
std::array<int, 4> XServer::placement(XWindow window) const {
  Display* d = c_->display;
  XWindowAttributes a{};
  XGetWindowAttributes(d, window, &a);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

void XServer::set_resources(const std::optional<std::string>& text) const {
  Display* d = c_->display;
  const Atom atom = XInternAtom(d, "RESOURCE_MANAGER", False);
  if (text) {
    XChangeProperty(d, DefaultRootWindow(d), atom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text->data()),
                    static_cast<int>(text->size()));
  } else {
    // An empty optional removes the property rather than setting empty text.
    XDeleteProperty(d, DefaultRootWindow(d), atom);
  }
  XSync(d, False);
}

void XServer::watch_maps() {
  XSelectInput(c_->display, DefaultRootWindow(c_->display), SubstructureNotifyMask);
  // Passing True discards events already queued, so the count starts with maps after this call.
  XSync(c_->display, True);
  c_->maps = 0;
}

int XServer::maps_seen() {
  // Drains only the events already queued, without blocking, and adds MapNotify events to the
  // running count.
  while (XPending(c_->display) > 0) {
    XEvent e;
    XNextEvent(c_->display, &e);
    if (e.type == MapNotify) ++c_->maps;
  }
  return c_->maps;
}

}  // namespace mail::testing
