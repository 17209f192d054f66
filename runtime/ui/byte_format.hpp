#pragma once
// Human-readable sizes: "512 B", "1.5 KB", "23 MB" (units of 1024, one decimal below 10).
#include <cstdint>
#include <string>

namespace zelk_ui {

namespace format {
std::string bytes(std::uint64_t size);
}  // namespace format

// The older name of `format::bytes`.
inline std::string format_bytes(std::uint64_t size) {
  return format::bytes(size);
}

}  // namespace zelk_ui
