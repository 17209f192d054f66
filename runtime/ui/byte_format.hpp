#pragma once
// Human-readable sizes: "512 B", "1.5 KB", "23 MB" (units of 1024, one decimal below 10).
#include <cstdint>
#include <string>

namespace zelk_ui {

std::string format_bytes(std::uint64_t bytes);

}  // namespace zelk_ui
