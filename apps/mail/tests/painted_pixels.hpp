#pragma once
// Reads back what a CairoScene painted, so a test that writes a PNG for looking at can also say
// what must be where. Opaque colours only; the surface is premultiplied ARGB32.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/cairo_scene.hpp"

namespace painted_pixels {

inline std::uint32_t argb(const zelk_ui::Color& c) {
  const auto channel = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return 0xff000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// How many physical pixels inside the logical rectangle `r` are not exactly `colour`.
inline std::size_t pixels_unlike(zelk_ui::CairoScene& scene, const zelk_ui::Rect& r,
                                 const zelk_ui::Color& colour) {
  const auto bytes = scene.pixels();
  const double s = scene.scale();
  const int x0 = std::max(0, static_cast<int>(std::floor(r.x0 * s)));
  const int y0 = std::max(0, static_cast<int>(std::floor(r.y0 * s)));
  const int x1 = std::min(scene.pixel_width(), static_cast<int>(std::ceil(r.x1 * s)));
  const int y1 = std::min(scene.pixel_height(), static_cast<int>(std::ceil(r.y1 * s)));
  const std::uint32_t want = argb(colour);
  std::size_t unlike = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint32_t px;
      const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(scene.stride()) +
                      static_cast<std::size_t>(x) * 4u;
      std::memcpy(&px, bytes.data() + at, sizeof px);
      if (px != want) ++unlike;
    }
  }
  return unlike;
}

}  // namespace painted_pixels
