#pragma once
// Whole-file writes that a crash can never leave half-written: a temporary file in the same
// directory, fsync, rename over the target, fsync of the directory.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

enum class FileMode : unsigned { owner_only = 0600, readable = 0644 };

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       FileMode mode = FileMode::readable);

// Reads a whole file; absent files are an error with the text "not found".
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace base
