#pragma once
// A decoded raster image: premultiplied ARGB32 pixels in native byte order, row after row.
#include <cstdint>
#include <vector>

namespace zelk_ui {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height entries

  bool is_empty() const { return width <= 0 || height <= 0; }
};

}  // namespace zelk_ui
