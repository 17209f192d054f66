#pragma once
// Writing a saved attachment to the path the user chose. The destination is checked and written
// through one descriptor of its folder, opened once, so that nothing swapped into the path
// between the check and the write (a symbolic link, another folder) is ever written through.
// The content lands by rename of a finished temporary file: a failed write leaves no partial
// file and the previous file as it was.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mail::app {

inline constexpr std::uint64_t kSaveLimitBytes = 33'554'432;  // 32 MiB

// Runs after the destination passed its checks and before anything is written; tests use it to
// change the file system under a running save.
using AfterDestinationCheck = std::function<void()>;

// The failure texts are the user-facing reasons, e.g. "refusing to overwrite a symbolic-link
// destination".
std::expected<void, std::string> write_save_destination(
    const std::filesystem::path& destination, std::string_view bytes,
    const AfterDestinationCheck& after_check = {});

}  // namespace mail::app
