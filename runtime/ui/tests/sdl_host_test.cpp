#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "base/atomic_file.hpp"
#include "launch_fixture.hpp"
#include "support/temp_dir.hpp"
#include "ui/launch/run.hpp"
#include "xvfb.hpp"

namespace zelk_ui {
namespace {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;  // tightly packed ARGB32
};

Pixels read_png(const std::filesystem::path& path) {
  Pixels out;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const auto* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < out.height; ++y) {
      out.rows.insert(out.rows.end(), data + y * stride, data + y * stride + out.width * 4);
    }
  }
  cairo_surface_destroy(s);
  return out;
}

// The frame the window showed is the headless frame of the same size, byte for byte.
void expect_same_frame(const std::filesystem::path& headless_png,
                       const std::filesystem::path& window_png, int width, int height) {
  const Pixels headless = read_png(headless_png), window = read_png(window_png);
  ASSERT_EQ(window.width, width);
  ASSERT_EQ(window.height, height);
  ASSERT_EQ(headless.width, window.width);
  ASSERT_EQ(headless.height, window.height);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < headless.rows.size(); ++i)
    differing += headless.rows[i] != window.rows[i] ? 1u : 0u;
  EXPECT_EQ(differing, 0u);
}

// An X server of the test's own, named by DISPLAY for SDL's X11 driver, with no GDK_SCALE from
// the environment the tests run in; empty when Xvfb is not available.
struct WindowDisplay {
  testing::Xvfb server;
  std::optional<test_support::ScopedEnv> display, driver, gdk_scale;
  WindowDisplay() {
    if (!server.display()) return;
    display.emplace("DISPLAY", server.display()->c_str());
    driver.emplace("SDL_VIDEODRIVER", "x11");
    gdk_scale.emplace("GDK_SCALE", nullptr);
  }
  bool empty() const { return !server.display(); }
};

bool thread_named(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

// A thread names itself once it runs, and threads it starts carry its name until they name
// themselves: whether one of that name runs is asked until the answer is `running`, for a while.
bool thread_named_settles(const std::string& name, bool running) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (thread_named(name) != running) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(SdlHost, OpensPaintsAndQuitsOnRequestShowingTheHeadlessFrame) {
  WindowDisplay x;
  if (x.empty()) GTEST_SKIP() << "Xvfb is not available";
  test_support::ScopedEnv renderer("SDL_RENDER_DRIVER", "software");
  test_support::TempDir dir;
  const auto headless_png = dir.path() / "headless.png";
  const auto window_png = dir.path() / "window.png";
  const auto script = dir.path() / "script.txt";
  const auto headless_script = dir.path() / "headless.txt";
  // The X pointer starts over the centred window; both runs move it away so no hover differs.
  ASSERT_TRUE(base::write_file_atomically(script, "wait 300\nmove 5000 5000\nframes 1\npng " +
                                                      window_png.string() + "\nquit\nframes 1\n"));
  ASSERT_TRUE(base::write_file_atomically(headless_script, "move 5000 5000\n"));

  testing::ProbeLog headless_log;
  ASSERT_EQ(launch::run(testing::probe_spec(headless_log),
                        {"--headless", "--scene", "small", "--script", headless_script.string(),
                         "--png", headless_png.string()}),
            0);
  testing::ProbeLog window_log;
  ASSERT_EQ(launch::run(testing::probe_spec(window_log),
                        {"--scene", "small", "--script", script.string()}),
            0);
  EXPECT_GE(window_log.draws, 2);

  expect_same_frame(headless_png, window_png, 320, 200);
}

// The desktop's scale, whether GDK_SCALE or Xft.dpi tells it, is known before the window opens: the
// first frame is laid out and painted once, at that scale and at the window's size in pixels, even
// where that size divided by the scale is no whole number of logical pixels.
TEST(SdlHost, PaintsItsFirstFrameOnceAtTheScaleTheWindowShows) {
  WindowDisplay x;
  if (x.empty()) GTEST_SKIP() << "Xvfb is not available";
  // The pointer rests outside every centred window, so no hover paints a frame of its own.
  x.server.move_pointer(0, 0);
  test_support::TempDir dir;
  const auto png = dir.path() / "window.png";
  const auto script = dir.path() / "script.txt";
  ASSERT_TRUE(base::write_file_atomically(script, "png " + png.string() + "\nquit\n"));
  struct Case {
    const char* name;
    std::optional<std::string> resources;
    const char* gdk_scale;
    std::vector<std::string> args;
    double scale;
    int width, height;
  };
  const Case cases[] = {
      {"nothing set", {}, nullptr, {}, 1.0, 320, 200},
      {"Xft.dpi 192", "Xft.dpi:\t192\n", nullptr, {}, 2.0, 640, 400},
      {"GDK_SCALE 2", {}, "2", {}, 2.0, 640, 400},
      {"Xft.dpi 168", "Xft.dpi:\t168\n", nullptr, {}, 1.75, 560, 350},
      {"Xft.dpi 100, a fraction of a pixel off",
       "Xft.dpi:\t100\n",
       nullptr,
       {},
       100.0 / 96,
       333,
       208},
      {"--scale 1.2 over Xft.dpi", "Xft.dpi:\t192\n", nullptr, {"--scale", "1.2"}, 1.2, 384, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    x.server.set_resources(c.resources);
    test_support::ScopedEnv gdk_scale("GDK_SCALE", c.gdk_scale);
    std::vector<std::string> args = {"--scene", "small", "--script", script.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::ProbeLog log;
    ASSERT_EQ(launch::run(testing::probe_spec(log), args), 0);
    const testing::PngSize shown = testing::png_size(png);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    ASSERT_FALSE(log.draw_scales.empty());
    EXPECT_EQ(log.draw_scales.front(), c.scale) << "the first frame was laid out at another scale";
    EXPECT_EQ(log.draws, 1) << "the window was painted more than once before it was shown";
  }
}

// The frames are painted on the window's own pixels, which SDL makes again, and frees, when the
// window is resized: the frames after a resize fill the new size as a window opened at it would.
TEST(SdlHost, PaintsTheNewSizeWholeAfterTheWindowIsResized) {
  WindowDisplay x;
  if (x.empty()) GTEST_SKIP() << "Xvfb is not available";
  x.server.move_pointer(0, 0);
  test_support::TempDir dir;
  const auto headless_png = dir.path() / "headless.png";
  const auto window_png = dir.path() / "window.png";
  const auto script = dir.path() / "script.txt";
  const auto headless_script = dir.path() / "headless.txt";
  // The wait lets the resize arrive; the frames after it are painted at the new size.
  ASSERT_TRUE(base::write_file_atomically(
      script, "wait 500\nmove 5000 5000\nframes 2\npng " + window_png.string() + "\nquit\n"));
  ASSERT_TRUE(base::write_file_atomically(headless_script, "move 5000 5000\n"));
  testing::ProbeLog headless_log;
  ASSERT_EQ(launch::run(testing::probe_spec(headless_log),
                        {"--headless", "--scene", "wide", "--script", headless_script.string(),
                         "--png", headless_png.string()}),
            0);

  bool resized = false;
  std::jthread user(
      [&] { resized = x.server.resize_shown_window(640, 400, std::chrono::seconds(10)); });
  testing::ProbeLog window_log;
  ASSERT_EQ(launch::run(testing::probe_spec(window_log),
                        {"--scene", "small", "--script", script.string()}),
            0);
  user.join();
  ASSERT_TRUE(resized);
  expect_same_frame(headless_png, window_png, 640, 400);
}

// Fonts are the slowest part of a window's first frame: its painter is at work on them while the
// application is built, and is gone when the launch ends, whether the window opened or not.
TEST(SdlHost, StartsTheFirstFramePainterBeforeBuildingTheApplication) {
  WindowDisplay x;
  if (x.empty()) GTEST_SKIP() << "Xvfb is not available";
  // The pointer rests outside the centred window, so no hover paints a frame of its own.
  x.server.move_pointer(0, 0);
  struct Case {
    const char* name;
    bool builds;  // the scene factory returns a widget
    int status;
  };
  const Case cases[] = {{"the window opens", true, 0}, {"the application fails", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProbeLog log;
    launch::LaunchSpec spec = testing::probe_spec(log);
    bool painter_at_work = false;
    spec.build_scene = [&](const launch::LaunchContext&) {
      painter_at_work = thread_named_settles("first-frame", true);
      launch::SceneRecord record;
      if (c.builds) record.widget = std::make_unique<testing::ProbeWidget>(log);
      return record;
    };
    EXPECT_EQ(launch::run(spec, {"--scene", "small", "--frames", "1"},
                          [](const std::string&, const std::string&) {}),
              c.status);
    EXPECT_TRUE(painter_at_work);
    EXPECT_TRUE(thread_named_settles("first-frame", false)) << "the painter outlived the launch";
    EXPECT_EQ(log.draws, c.builds ? 1 : 0);
  }
}

TEST(SdlHost, ReportsAMissingDisplayAsAFailure) {
  test_support::ScopedEnv display("DISPLAY", ":999");
  test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  testing::ProbeLog log;
  EXPECT_EQ(launch::run(testing::probe_spec(log), {"--scene", "small", "--frames", "1"}), 1);
}

}  // namespace
}  // namespace zelk_ui
