#pragma once
// Pictures of one window at two device scales, compared after scaling the larger one down.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mail::testing {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, rows packed
};

// Empty when the file is no PNG.
Image read_png(const std::filesystem::path& path);
// `image` smoothly scaled to `width` x `height`.
Image scaled(const Image& image, int width, int height);
// The largest mean colour difference (0..255) of any 32 x 32 tile: a control drawn elsewhere or
// at another size shows as a tile far off, while text hinted for another pixel grid stays close.
// Images of different sizes are as far apart as can be.
struct TileDifference {
  double mean = 0;
  int x = 0;  // the tile's top-left corner
  int y = 0;
};
TileDifference worst_tile_difference(const Image& a, const Image& b);

// What the scaled-down picture may differ from the one drawn at scale 1.
inline constexpr double kScaledTileTolerance = 24.0;

}  // namespace mail::testing
