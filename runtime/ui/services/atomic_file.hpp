#pragma once
// The toolkit's name for the runtime's whole-file replacement: a temporary file beside the target,
// fsync, rename over it. A failed or interrupted write leaves the previous file as it was.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/atomic_file.hpp"

namespace zelk_ui::atomic_file {

inline std::expected<void, std::string> write(const std::filesystem::path& path,
                                              std::string_view bytes) {
  return base::write_file_atomically(path, bytes);
}

}  // namespace zelk_ui::atomic_file
