/*
 * Reads the X resource database string held in the root window's RESOURCE_MANAGER property. It
 * does so either through a short-lived connection of its own to $DISPLAY, or through the
 * connection of SDL's window. X11Resources asks for property-change events on the root window, so
 * changed() can spot an update among SDL's system events and the caller can read() again. A window
 * that is not on X11 leaves the object inert: read() gives nothing and changed() is always false.
 */
#include "ui/hosts/sdl_x11_resources.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <cstdlib>

#include "base/c_handle.hpp"

namespace zelk_ui::hosts {

namespace {

// A real database is a few kilobytes; more than this is cut, not read whole.
constexpr long kMaxResourceWords = 256 * 1024 / 4;

void free_x(unsigned char* data) {
  XFree(data);
}

void close_display(Display* display) {
  XCloseDisplay(display);
}

std::optional<std::string> read_root_resources(Display* display, Window root, Atom atom) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* raw = nullptr;
  // The length is counted in 32-bit units, so 65536 words is 256 KiB; anything beyond stays
  // unread, and `after` is not looked at.
  const int status = XGetWindowProperty(display, root, atom, 0, kMaxResourceWords, False, XA_STRING,
                                        &type, &format, &items, &after, &raw);
  // Wrapped before any check, so Xlib's buffer is freed on every path, including a wrong type or
  // format.
  const base::CHandle<unsigned char, free_x> data(raw);
  if (status != Success || !data || type != XA_STRING || format != 8) return std::nullopt;
  // With format 8, items counts bytes, so the length comes from items rather than from a
  // terminating nul.
  return std::string(reinterpret_cast<const char*>(data.get()), items);
}

}  // namespace

std::optional<std::string> read_display_resources() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return std::nullopt;
  // This connection is closed when the function returns.
  const base::CHandle<Display, close_display> display(XOpenDisplay(name));
  if (!display) return std::nullopt;
  return read_root_resources(display.get(), DefaultRootWindow(display.get()), XA_RESOURCE_MANAGER);
}

X11Resources::X11Resources(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11)
    return;
  display_ = info.info.x11.display;
  root_ = DefaultRootWindow(display_);
  // With False, Xlib creates the atom if no client has made it yet.
  atom_ = XInternAtom(display_, "RESOURCE_MANAGER", False);
  // Added to whatever this connection already asks of the root window, never replacing it.
  XWindowAttributes attributes{};
  // If the attributes cannot be read, the mask is 0 and only PropertyChangeMask is selected.
  const long mask =
      XGetWindowAttributes(display_, root_, &attributes) != 0 ? attributes.your_event_mask : 0;
  XSelectInput(display_, root_, mask | PropertyChangeMask);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

std::optional<std::string> X11Resources::read() const {
  if (display_ == nullptr) return std::nullopt;
  return read_root_resources(display_, root_, atom_);
}

bool X11Resources::changed(const SDL_Event& e) const {
  if (display_ == nullptr || e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  // Changes to other properties of the root window are ignored.
  return x.type == PropertyNotify && x.xproperty.window == root_ && x.xproperty.atom == atom_;
}

}  // namespace zelk_ui::hosts
