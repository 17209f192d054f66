/*
 * Decodes PNG or JPEG bytes in stages. `decode_image` refuses oversized input, reads the declared
 * format and size from the header, checks that size, decodes with cairo for PNG or a gdk-pixbuf
 * loader for JPEG, and refuses a result whose size differs from the header. Both decoders produce
 * 32-bit words with alpha in the top byte and premultiplied colour below it.
 */
#include "ui/services/image_decode.hpp"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include <fmt/format.h>

#include "base/gobject_handle.hpp"

namespace zelk_ui::images {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Reads `length` bytes from `at` as an unsigned big-endian number; for example 0x01 0x2C with
// length 2 gives 300. The caller must make sure `at + length` lies within `bytes`, and `length`
// must be at most 4.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::expected<ImageHeader, std::string> png_header(std::string_view bytes) {
  // RFC 2083 / PNG 11.2.2: IHDR is the first chunk; width and height are 4-byte big-endian.
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") {
    return std::unexpected("PNG header is cut short");
  }
  const std::uint32_t w = big_endian(bytes, 16, 4);
  const std::uint32_t h = big_endian(bytes, 20, 4);
  // Larger values would turn negative when cast to int below.
  if (w > 0x7fffffff || h > 0x7fffffff) return std::unexpected("PNG size is out of range");
  return ImageHeader{ImageFormat::Png, static_cast<int>(w), static_cast<int>(h)};
}

bool is_start_of_frame(unsigned char marker) {
  // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::expected<ImageHeader, std::string> jpeg_header(std::string_view bytes) {
  // ITU T.81 B.1: a sequence of marker segments; the frame header (SOFn) carries the size.
  std::size_t pos = 2;
  // Each pass needs the marker's two bytes plus a two-byte length.
  while (pos + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) != 0xFF)
      return std::unexpected("JPEG marker expected");
    const auto marker = static_cast<unsigned char>(bytes[pos + 1]);
    // Skipping one byte lets the next 0xFF be read as the start of the marker.
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // segments without a length
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image or scan before any frame
    // The length counts its own two bytes but not the marker's, so a length of 16 at position 2
    // puts the next marker at 2 + 2 + 16 = 20.
    const std::uint32_t length = big_endian(bytes, pos + 2, 2);
    if (length < 2) return std::unexpected("JPEG segment length is broken");
    if (is_start_of_frame(marker)) {
      // The height ends at pos + 6 and the width at pos + 8, so pos + 9 bytes must exist.
      if (length < 7 || pos + 2 + 7 > bytes.size())
        return std::unexpected("JPEG frame header is cut short");
      // The frame header stores the height before the width; 16-bit values cannot overflow int.
      const std::uint32_t h = big_endian(bytes, pos + 5, 2);
      const std::uint32_t w = big_endian(bytes, pos + 7, 2);
      return ImageHeader{ImageFormat::Jpeg, static_cast<int>(w), static_cast<int>(h)};
    }
    // A huge length only pushes `pos` past the end, which ends the loop with "no frame header".
    pos += 2 + length;
  }
  return std::unexpected("JPEG has no frame header");
}

// A cursor over the input that cairo's stream callback advances.
struct PngReader {
  std::string_view bytes;
  std::size_t pos = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // Subtracting instead of adding avoids overflow; input that runs out gives cairo a read error
  // rather than short data.
  if (reader->bytes.size() - reader->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->pos, length);
  reader->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

std::expected<Image, std::string> decode_png(std::string_view bytes) {
  PngReader reader{bytes};
  // On failure cairo returns a surface in an error state rather than nothing, so the status is
  // checked, and the handle destroys the surface on every return.
  base::CHandle<cairo_surface_t, cairo_surface_destroy> surface(
      cairo_image_surface_create_from_png_stream(read_png, &reader));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(
        fmt::format("PNG could not be decoded: {}",
                    cairo_status_to_string(cairo_surface_status(surface.get()))));
  }
  // Cairo hands back ARGB32 or RGB24 depending on alpha; both are 32-bit native words.
  cairo_surface_flush(surface.get());
  Image image;
  image.width = cairo_image_surface_get_width(surface.get());
  image.height = cairo_image_surface_get_height(surface.get());
  // In RGB24 the top byte carries no alpha, so it is forced to 0xFF below to mark each pixel
  // opaque.
  const bool opaque = cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_RGB24;
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  image.pixels.resize(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    // Copied a row at a time because cairo's stride may be wider than four bytes per pixel.
    std::memcpy(&image.pixels[y * width], data + y * stride, width * 4);
    if (opaque) {
      for (std::size_t x = 0; x < width; ++x) image.pixels[y * width + x] |= 0xFF000000u;
    }
  }
  return image;
}

std::expected<Image, std::string> decode_jpeg(std::string_view bytes, const ImageHeader& header) {
  GError* raw_error = nullptr;
  base::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("jpeg", &raw_error));
  // The handle takes the error so it is freed on every path.
  base::CHandle<GError, g_error_free> error(raw_error);
  if (!loader)
    return std::unexpected(
        fmt::format("JPEG decoder unavailable: {}", error ? error->message : "unknown"));
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw_error);
  // Ownership moves to the handle, and `raw_error` is cleared because a GError slot must be null
  // when it is passed to the next call.
  error.reset(raw_error);
  raw_error = nullptr;
  // Closing is required even after a failed write, or the loader complains when it goes.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
  // After a failed write, close was given no error slot, so the reported message stays the write's
  // own.
  if (written) error.reset(raw_error);
  if (!written || !closed) {
    return std::unexpected(
        fmt::format("JPEG could not be decoded: {}", error ? error->message : "unknown"));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return std::unexpected("JPEG could not be decoded");
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  // Only 8-bit RGB data in the size the header declared is converted.
  if (w != header.width || h != header.height || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    return std::unexpected("JPEG decoded to an unexpected shape");
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // Three channels without alpha or four with it; anything else is refused before the pixel loop
  // indexes into the data.
  if (channels != (alpha ? 4 : 3)) return std::unexpected("JPEG decoded to an unexpected shape");
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const auto width = static_cast<std::size_t>(w);
  const auto height = static_cast<std::size_t>(h);
  const auto step = static_cast<std::size_t>(channels);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    const guchar* row = data + y * stride;
    for (std::size_t x = 0; x < width; ++x) {
      const guchar* p = row + x * step;
      const std::uint32_t a = alpha ? p[3] : 255;
      // Premultiplied, as the image type requires.
      const auto pre = [a](guchar c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
      // Rounded premultiplication, e.g. c 200 and a 128 gives (25600 + 127) / 255 = 100, while a =
      // 255 leaves every channel unchanged; packed from the high byte as alpha, red, green, blue.
      image.pixels[y * width + x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  return image;
}

}  // namespace

// Chooses the format by the leading bytes alone.
std::expected<ImageHeader, std::string> read_image_header(std::string_view bytes) {
  if (bytes.starts_with(kPngSignature)) return png_header(bytes);
  // A JPEG starts with the start-of-image marker FF D8, followed by the 0xFF of the next marker.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 &&
      static_cast<unsigned char>(bytes[2]) == 0xFF) {
    return jpeg_header(bytes);
  }
  return std::unexpected("not a PNG or JPEG image");
}

std::expected<void, std::string> check_image_size(int width, int height) {
  if (width <= 0 || height <= 0) return std::unexpected("image has no pixels");
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return std::unexpected(
        fmt::format("image is {} x {} pixels, over {} on a side", width, height, kMaxImageSide));
  }
  // Multiplied in long long so the product cannot overflow int; a 4096 × 4096 image passes the
  // side check but its 16,777,216 pixels are refused here.
  if (static_cast<long long>(width) * height > kMaxImagePixels) {
    return std::unexpected(
        fmt::format("image is {} x {} pixels, over {} in all", width, height, kMaxImagePixels));
  }
  return {};
}

std::expected<Image, std::string> decode_image(std::string_view bytes) {
  // The file's size is checked before any parsing.
  if (bytes.size() > kMaxEncodedBytes) return std::unexpected("image file is too large");
  auto header = read_image_header(bytes);
  if (!header) return std::unexpected(header.error());
  if (auto fits = check_image_size(header->width, header->height); !fits)
    return std::unexpected(fits.error());
  auto image = header->format == ImageFormat::Png ? decode_png(bytes) : decode_jpeg(bytes, *header);
  // The cairo path never compares the decoded size with the header, so a mismatch is caught here
  // for PNG as well.
  if (image && (image->width != header->width || image->height != header->height)) {
    return std::unexpected("image decoded to another size than its header says");
  }
  return image;
}

}  // namespace zelk_ui::images
