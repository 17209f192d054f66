// The window's surface keeps its pixels and paints again only where a frame changed: after every
// interaction a user makes often, what it shows must be what the same frame painted whole shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/mail_app.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/pango_text.hpp"
#include "ui/theme.hpp"

namespace {

using namespace zelk_ui;

constexpr Size kSurface{1180, 720};

// The rows of the window's pixels, `width` logical pixels wide; a column the window covers only in
// part keeps what was under it.
std::vector<std::uint8_t> window_pixels(CairoScene& scene, double width) {
  const auto bytes = scene.pixels();
  const auto row = static_cast<std::size_t>(std::floor(width * scene.scale())) * 4u;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < scene.pixel_height(); ++y) {
    const auto* start =
        bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scene.stride());
    out.insert(out.end(), start, start + row);
  }
  return out;
}

TEST(KeptFrames, InteractionsPaintedWhereTheyChangedLookAsPaintedWhole) {
  struct Step {
    const char* name;
    std::variant<Event, double> input;  // an event, or a new window width
  };
  const auto key = [](std::variant<NamedKey, std::string> k) -> Event {
    if (const auto* named = std::get_if<NamedKey>(&k)) return KeyEvent{KeyState::Pressed, *named};
    return KeyEvent{KeyState::Pressed, std::get<std::string>(k)};
  };
  const Step steps[] = {
      {"the next conversation", key(NamedKey::ArrowDown)},
      {"the one after", key(NamedKey::ArrowDown)},
      {"back up", key(NamedKey::ArrowUp)},
      {"a star", key(std::string("s"))},
      {"the star taken off", key(std::string("s"))},
      {"the search field", key(std::string("/"))},
      {"a search entered", key(std::string("e"))},
      {"a second letter", key(std::string("x"))},
      {"a letter erased", key(NamedKey::Backspace)},
      {"the search left", key(NamedKey::Backspace)},
      {"the field left", key(NamedKey::Escape)},
      {"narrower", 1100.0},
      {"narrower by half a pixel", 1099.5},
      {"a quarter wider", 1133.25},
      {"narrow enough to change the panes", 840.0},
      {"as wide as at first", kSurface.width},
  };
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    launch::FrameLoop loop(mail::app::MailApp::sample(), launch::DocumentSlot::in_memory(),
                           Theme::dark(), kSurface, scale);
    PangoTextRenderer text;
    CairoScene kept(kSurface, scale);
    Instant now{std::chrono::hours(1)};
    const auto frame = [&](CairoScene& scene) { loop.frame(scene, text, now); };
    for (int i = 0; i < 3; ++i) frame(kept);
    double width = kSurface.width;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      if (const auto* event = std::get_if<Event>(&step.input)) {
        loop.dispatch(*event, {}, now);
      } else {
        width = std::get<double>(step.input);
        loop.resize({width, kSurface.height}, scale);
      }
      now += std::chrono::milliseconds(16);
      frame(kept);
      // The same frame at the same moment on a scene of its own, which paints all of it.
      CairoScene whole(kSurface, scale);
      frame(whole);
      EXPECT_TRUE(window_pixels(kept, width) == window_pixels(whole, width));
    }
  }
}

}  // namespace
