/*
 * Builds the LaunchSpec that launcher and host tests use to start the probe widget, and reads back
 * a PNG file's pixel size.
 */
#pragma once
// The LaunchSpec of the probe widget, shared by the launcher and host tests.
#include <cairo.h>

#include <filesystem>
#include <memory>

#include "probe_widget.hpp"
#include "ui/launch/app.hpp"
#include "ui/launch/launch_spec.hpp"

namespace zelk_ui::testing {

inline launch::LaunchSpec probe_spec(ProbeLog& log) {
  launch::LaunchSpec spec;
  spec.app_id = "so.zelk.probe";
  spec.scenes = {"wide", "small"};
  // The app and each scene capture log by reference, so the ProbeLog must outlive the spec and
  // everything launched from it.
  spec.create_app = [&log] { return std::make_unique<ProbeWidget>(log); };
  spec.build_scene = [&log](const launch::LaunchContext&) {
    return launch::SceneRecord{std::make_unique<ProbeWidget>(log)};
  };
  spec.window_size =
      [](const launch::LaunchContext& cx) -> std::pair<std::uint32_t, std::uint32_t> {
    // The "small" scene opens at 320 x 200, and every other scene at 640 x 400.
    if (cx.scene == "small") return {320, 200};
    return {640, 400};
  };
  spec.on_start = [](launch::App& app) { app.set_window_title("Probe"); };
  spec.may_launch = [] { return true; };
  spec.persist_open = persist::open;
  return spec;
}

struct PngSize {
  int width = 0;
  int height = 0;
};

inline PngSize png_size(const std::filesystem::path& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  PngSize out;
  // A file that is missing or is not a PNG leaves the size at 0 x 0; cairo returns an error
  // surface rather than null, and it is still destroyed.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    out = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
  }
  cairo_surface_destroy(s);
  return out;
}

}  // namespace zelk_ui::testing
