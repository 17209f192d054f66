#pragma once
// Whole-file writes that a crash can never leave half-written: a temporary file in the same
// directory, fsync, rename over the target, fsync of the directory. A path that is a symbolic
// link is written through: its target is replaced and the link stays.
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace base {

enum class FileMode : unsigned { owner_only = 0600, readable = 0644 };

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       FileMode mode = FileMode::readable);

// Removes the temporary files that write_file_atomically leaves beside `path` when the process
// dies mid-write (they may hold secrets that were since removed). Only for a caller that knows
// no write of `path` is running: it holds the file's lock, or is the only instance. Gives how
// many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& path);

// Reads a whole file; absent files are an error with the text "not found". Reading stops one
// byte past `max_bytes`, so a huge file (or an endless one such as a device) is refused with
// "file too large" without being read whole.
std::expected<std::string, std::string> read_file(
    const std::filesystem::path& path,
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max() - 1);

}  // namespace base
