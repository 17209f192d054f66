/*
 * Checks that PointerWatch reports a lost pointer after the window events that may keep a button
 * release from ever arriving. Small builders make queued SDL button and window events. losses
 * replays one queue through one watch, passing button events to button() and window events to
 * window(), and counts how often window() returns true. A single table test then pairs each queue
 * with the count it expects.
 */
#include "ui/hosts/sdl_pointer.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace zelk_ui::hosts {
namespace {

// One queued SDL event: a mouse button going down or up, or a window event.
using Queued = std::variant<SDL_MouseButtonEvent, SDL_WindowEvent>;

// The state follows the type, pressed for a button down and released otherwise, so the two fields
// of a built event never disagree.
Queued button(Uint32 type, Uint8 which = SDL_BUTTON_LEFT) {
  SDL_MouseButtonEvent e{};
  e.type = type;
  e.button = which;
  e.state = static_cast<Uint8>(type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED);
  return e;
}

Queued window(SDL_WindowEventID id) {
  SDL_WindowEvent e{};
  e.type = SDL_WINDOWEVENT;
  // SDL keeps the window event id in a one-byte field, hence the narrowing cast.
  e.event = static_cast<Uint8>(id);
  return e;
}

// How many PointerLost the queue gives.
int losses(const std::vector<Queued>& queue) {
  // A fresh watch for each queue, so a button held in one case never carries into the next.
  PointerWatch watch;
  int lost = 0;
  for (const Queued& q : queue) {
    if (const auto* b = std::get_if<SDL_MouseButtonEvent>(&q)) {
      watch.button(*b);
    } else if (watch.window(std::get<SDL_WindowEvent>(q))) {
      ++lost;
    }
  }
  return lost;
}

TEST(SdlPointer, WindowEventsThatMayKeepAReleaseAwayLoseThePointer) {
  struct Case {
    const char* name;
    std::vector<Queued> queue;
    int expected;
  };
  // Worked case: in "one of two buttons is still held", left and right go down and only left comes
  // up, so a button is still held at LEAVE and the count is 1. After the one press is released,
  // LEAVE counts 0.
  const Case cases[] = {
      {"the focus goes while a button is held",
       {button(SDL_MOUSEBUTTONDOWN), window(SDL_WINDOWEVENT_FOCUS_LOST)},
       1},
      {"the focus goes with no button held", {window(SDL_WINDOWEVENT_FOCUS_LOST)}, 1},
      {"the window is hidden", {button(SDL_MOUSEBUTTONDOWN), window(SDL_WINDOWEVENT_HIDDEN)}, 1},
      {"the window is minimised",
       {button(SDL_MOUSEBUTTONDOWN), window(SDL_WINDOWEVENT_MINIMIZED)},
       1},
      {"the pointer leaves with the primary button held",
       {button(SDL_MOUSEBUTTONDOWN), window(SDL_WINDOWEVENT_LEAVE)},
       1},
      {"the pointer leaves with another button held",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), window(SDL_WINDOWEVENT_LEAVE)},
       1},
      {"the pointer leaves after the release",
       {button(SDL_MOUSEBUTTONDOWN), button(SDL_MOUSEBUTTONUP), window(SDL_WINDOWEVENT_LEAVE)},
       0},
      {"the pointer leaves with no button held", {window(SDL_WINDOWEVENT_LEAVE)}, 0},
      {"one of two buttons is still held",
       {button(SDL_MOUSEBUTTONDOWN), button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT),
        button(SDL_MOUSEBUTTONUP), window(SDL_WINDOWEVENT_LEAVE)},
       1},
      {"a loss ends the press: leaving again before a new press loses nothing more",
       {button(SDL_MOUSEBUTTONDOWN), window(SDL_WINDOWEVENT_LEAVE), window(SDL_WINDOWEVENT_ENTER),
        window(SDL_WINDOWEVENT_LEAVE)},
       1},
      {"the pointer comes back in, the window moves or is shown",
       {button(SDL_MOUSEBUTTONDOWN), window(SDL_WINDOWEVENT_ENTER), window(SDL_WINDOWEVENT_MOVED),
        window(SDL_WINDOWEVENT_SHOWN), window(SDL_WINDOWEVENT_FOCUS_GAINED),
        window(SDL_WINDOWEVENT_EXPOSED)},
       0},
  };
  // Each case reports its name, so a failure points at its row without counting rows.
  for (const Case& c : cases) EXPECT_EQ(losses(c.queue), c.expected) << c.name;
}

}  // namespace
}  // namespace zelk_ui::hosts
