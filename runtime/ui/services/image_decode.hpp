#pragma once
// Turns downloaded PNG or JPEG bytes into a toolkit image. The size written in the file's header
// is checked before any pixel is decoded, so a tiny file that claims a huge picture costs nothing.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "ui/image.hpp"

namespace zelk_ui::images {

inline constexpr int kMaxImageSide = 4096;
inline constexpr long long kMaxImagePixels = 16'000'000;
inline constexpr std::size_t kMaxEncodedBytes = 16 * 1024 * 1024;

enum class ImageFormat { Png, Jpeg };

struct ImageHeader {
  ImageFormat format = ImageFormat::Png;
  int width = 0;
  int height = 0;
};

// The format and pixel size the file declares; an error for anything else or a cut header.
std::expected<ImageHeader, std::string> read_image_header(std::string_view bytes);

// Refuses a size over 4096 pixels on a side or 16,000,000 pixels in all, or an empty one.
std::expected<void, std::string> check_image_size(int width, int height);

std::expected<Image, std::string> decode_image(std::string_view bytes);

}  // namespace zelk_ui::images
