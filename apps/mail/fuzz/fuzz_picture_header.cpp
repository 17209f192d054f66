// Downloaded picture bytes through the header readers that decide a picture's size before any
// pixel is decoded: a file that claims a size must be read within its own bytes, and a size
// that passes the check must be one the decoder may be given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/services/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace images = zelk_ui::images;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto header = images::read_image_header(bytes);
  if (!header) return 0;
  const bool png = bytes.starts_with("\x89PNG\r\n\x1a\n");
  if ((header->format == images::ImageFormat::Png) != png) std::abort();
  if (header->width < 0 || header->height < 0) std::abort();
  if (images::check_image_size(header->width, header->height)) {
    if (header->width == 0 || header->height == 0 || header->width > images::kMaxImageSide ||
        header->height > images::kMaxImageSide ||
        static_cast<long long>(header->width) * header->height > images::kMaxImagePixels)
      std::abort();
  }
  return 0;
}
