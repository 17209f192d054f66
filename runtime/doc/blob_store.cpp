/*
 * Keeps blobs as files named by the BLAKE3 hex digest of their content, all in one directory. put
 * derives the key, skips the write when an identical file is already there, and otherwise writes
 * atomically. get and remove first pass the key through is_valid_key, so only 64 lowercase hex
 * digits ever reach the file system. get opens without following a symlink and reads only regular
 * files, up to a limit.
 */
#include "doc/blob_store.hpp"

#include <blake3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/atomic_file.hpp"
#include "base/unique_fd.hpp"

namespace zelk_doc {

std::string blake3_hex(std::string_view bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  std::uint8_t digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, digest, sizeof digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (std::uint8_t b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
  return out;
}

std::expected<BlobStore, std::string> BlobStore::open(std::filesystem::path directory) {
  std::error_code ec;
  // create_directories returns true only when it created something, so an existing directory keeps
  // its permissions.
  if (std::filesystem::create_directories(directory, ec)) {
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, ec);
  }
  // ec may come from either call, so a failure to set permissions also fails the open.
  if (ec) return std::unexpected("could not create blob store directory: " + ec.message());
  if (!std::filesystem::is_directory(directory, ec)) {
    return std::unexpected("blob store location is not a directory");
  }
  return BlobStore(std::move(directory));
}

std::expected<BlobStore, std::string> BlobStore::open_in_config_root(
    const std::filesystem::path& config_root) {
  return open(config_root / "blobs");
}

bool BlobStore::is_valid_key(std::string_view key) {
  if (key.size() != 64) return false;
  for (char c : key) {
    // Uppercase digits are refused, so each content has exactly one valid key and one file name.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool BlobStore::verify(std::string_view key, std::string_view bytes) {
  return is_valid_key(key) && blake3_hex(bytes) == key;
}

std::expected<std::string, std::string> BlobStore::put(std::string_view bytes) const {
  std::string key = blake3_hex(bytes);
  // Reading at most bytes.size() + 1 bytes is enough to tell whether the content is equal. A file
  // under this key that holds other bytes is overwritten.
  if (auto existing = get(key, bytes.size()); existing && *existing == bytes) return key;
  auto written = base::write_file_atomically(directory_ / key, bytes, base::FileMode::owner_only);
  if (!written) return std::unexpected(written.error());
  return key;
}

std::expected<void, std::string> BlobStore::remove(std::string_view key) const {
  if (!is_valid_key(key)) return {};
  const std::filesystem::path path = directory_ / std::string(key);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("could not remove " + path.string() + ": " + std::strerror(errno));
  }
  return {};
}

std::optional<std::string> BlobStore::get(std::string_view key, std::uint64_t limit) const {
  if (!is_valid_key(key)) return std::nullopt;
  const std::filesystem::path path = directory_ / std::string(key);
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  // fstat on the opened descriptor checks the same file that will be read, and directories and
  // other non-regular files are refused.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // One byte past limit tells an over-long blob apart: with limit 10, wanted is 11, and an 11-byte
  // result means the blob is longer than 10.
  const std::uint64_t wanted = limit + 1;
  std::string out;
  out.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), wanted)));
  char buffer[65536];
  while (out.size() < wanted) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, wanted - out.size()));
    const ssize_t n = ::read(fd.get(), buffer, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace zelk_doc
