#pragma once
// Which scale a window is painted at, from what the command line, the environment, the window
// system and the desktop's resources say. Pure: the hosts gather the inputs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk_ui::launch {

enum class ScaleSource {
  Option,       // --scale
  Environment,  // GDK_SCALE
  Backend,      // the window system draws the window at more pixels than its coordinates
  Resources,    // the desktop's Xft.dpi
  Default,
};

// "option", "environment", "backend", "resources" or "default", for log lines.
std::string_view scale_source_name(ScaleSource source);

struct ScaleInputs {
  std::optional<double> option;               // --scale, already checked by the option parser
  std::optional<std::string_view> gdk_scale;  // the environment's GDK_SCALE
  std::optional<std::string_view> resources;  // the X server's resource database text
  double backend_ratio = 1.0;                 // drawable pixels per window coordinate
};

struct ScaleChoice {
  double scale = 1.0;
  ScaleSource source = ScaleSource::Default;
  // One sentence for each setting that was there but could not be used.
  std::vector<std::string> refused;
};

// --scale wins; then a backend that scales the window itself (it knows each output's density);
// then GDK_SCALE, then Xft.dpi / 96. The environment and the desktop never shrink the window
// below 1: a small Xft.dpi asks for small fonts in other programs, not for a blurred window.
ScaleChoice choose_scale(const ScaleInputs& inputs);

// The value of the Xft.dpi resource in an X resource database's text (as xrdb leaves it on the
// root window), the most specific spelling winning: Xft.dpi, Xft*dpi, *dpi.
std::optional<std::string> xft_dpi(std::string_view resources);

}  // namespace zelk_ui::launch
