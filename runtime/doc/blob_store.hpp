#pragma once
// A content-addressed store of byte blobs: the key of a blob is the BLAKE3 digest of its bytes as
// 64 lowercase hexadecimal digits, and each blob is a file named by its key in one directory.
// Only a key that passes `is_valid_key` ever becomes a file name, so no text from outside can
// name a path. A blob goes only when its owner removes it. Safe to use from several threads:
// writes are atomic renames and a blob's content never changes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zelk_doc {

// BLAKE3 of `bytes` (32 bytes) as 64 lowercase hexadecimal digits.
std::string blake3_hex(std::string_view bytes);

class BlobStore {
 public:
  // Opens the store on `directory`, creating it (owner-only) when missing.
  static std::expected<BlobStore, std::string> open(std::filesystem::path directory);
  // The program's store: the folder "blobs" of the configuration root.
  static std::expected<BlobStore, std::string> open_in_config_root(
      const std::filesystem::path& config_root);

  // Exactly 64 characters, each 0-9 or a-f.
  static bool is_valid_key(std::string_view key);

  // Stores `bytes` and answers their key. Storing content that is already there is a no-op.
  std::expected<std::string, std::string> put(std::string_view bytes) const;

  // The blob of `key`; absent for an invalid key, a missing blob or an unreadable file. Reads at
  // most `limit` + 1 bytes, so a blob longer than `limit` comes back longer than `limit`.
  std::optional<std::string> get(std::string_view key,
                                 std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                                       1) const;

  // Deletes the blob of `key`. A missing blob, or an invalid key that names none, is no error.
  // The caller knows that nothing still refers to the content (the same bytes share one key).
  std::expected<void, std::string> remove(std::string_view key) const;

  // Whether `key` is valid and is the digest of `bytes`.
  static bool verify(std::string_view key, std::string_view bytes);

  const std::filesystem::path& directory() const { return directory_; }

 private:
  explicit BlobStore(std::filesystem::path directory) : directory_(std::move(directory)) {}
  std::filesystem::path directory_;
};

}  // namespace zelk_doc
