/*
 * Reads PNG files into packed 32-bit pixel vectors and compares two pictures through cairo.
 * read_png decodes a file, and scaled resamples an Image to another size by painting it through a
 * temporary cairo context. Both hand their surface to copy_out, which turns it back into an Image.
 * worst_tile_difference then walks both images in 32-pixel tiles and reports the tile with the
 * largest mean per-channel difference.
 */
#include "scaled_image.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace mail::testing {

namespace {

Image copy_out(cairo_surface_t* surface) {
  Image out;
  // A surface in error state, such as one cairo returns for an unreadable PNG, gives an Image of
  // width and height 0 with no pixels.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return out;
  // Flushing makes sure pending drawing has reached memory before the raw data is read.
  cairo_surface_flush(surface);
  out.width = cairo_image_surface_get_width(surface);
  out.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < out.height; ++y) {
    // Rows lie `stride` bytes apart, which can be more than width * 4. Only the first `width`
    // pixels of each row are kept, so `pixels` ends up packed.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    out.pixels.insert(out.pixels.end(), row, row + out.width);
  }
  return out;
}

}  // namespace

Image read_png(const std::filesystem::path& path) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  Image out = copy_out(png);
  cairo_surface_destroy(png);
  return out;
}

Image scaled(const Image& image, int width, int height) {
  if (image.width <= 0 || image.height <= 0) return {};
  // The surface takes non-const data and paints straight from this buffer, so the copy must
  // outlive `source`. The stride of width * 4 matches the packed rows, and RGB24 ignores the alpha
  // byte.
  auto pixels = image.pixels;
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, image.width,
      image.height, image.width * 4);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(target);
  // For example, 2560 x 1600 down to 1280 x 800 scales by 0.5 on each axis.
  cairo_scale(cr, static_cast<double>(width) / image.width,
              static_cast<double>(height) / image.height);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  Image out = copy_out(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  return out;
}

TileDifference worst_tile_difference(const Image& a, const Image& b) {
  // Mismatched sizes or an empty image report mean 255 at (0, 0), the largest value a real tile
  // can reach.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return {255, 0, 0};
  constexpr int kTile = 32;
  TileDifference worst;
  for (int ty = 0; ty < a.height; ty += kTile) {
    for (int tx = 0; tx < a.width; tx += kTile) {
      double sum = 0;
      int count = 0;
      for (int y = ty; y < std::min(ty + kTile, a.height); ++y) {
        for (int x = tx; x < std::min(tx + kTile, a.width); ++x) {
          const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                          static_cast<std::size_t>(x);
          // Shifts 0, 8 and 16 read blue, green and red; the alpha byte never counts.
          for (int shift = 0; shift < 24; shift += 8) {
            sum += std::abs(static_cast<int>((a.pixels[at] >> shift) & 0xff) -
                            static_cast<int>((b.pixels[at] >> shift) & 0xff));
          }
          ++count;
        }
      }
      // Edge tiles hold fewer pixels: a 1000-wide image's last column of tiles is 1000 - 992 = 8
      // wide, and `count` divides by just those. The strict > keeps the first of equal tiles, so
      // identical images return mean 0 at (0, 0).
      if (sum / (3.0 * count) > worst.mean) worst = {sum / (3.0 * count), tx, ty};
    }
  }
  return worst;
}

}  // namespace mail::testing
