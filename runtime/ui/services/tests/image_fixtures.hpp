#pragma once
// Encoded pictures made on the spot for the image tests.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace zelk_ui::testing {

inline cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A PNG of the given size, filled with one opaque colour (0xRRGGBB).
inline std::string png_bytes(int width, int height, unsigned rgb = 0x3366CC) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(surface, append_bytes, &out);
  cairo_surface_destroy(surface);
  return out;
}

// A baseline JPEG of the given size in pure red.
inline std::string jpeg_bytes(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0xFF0000FFu);
  gchar* buffer = nullptr;
  gsize size = 0;
  std::string out;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "95",
                                nullptr)) {
    out.assign(buffer, size);
    g_free(buffer);
  }
  g_object_unref(pixbuf);
  return out;
}

// Rewrites the height in a JPEG's frame header, leaving the pixels as they are.
inline std::string with_jpeg_height(std::string jpeg, unsigned height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    const auto m = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      break;
    }
  }
  return jpeg;
}

}  // namespace zelk_ui::testing
