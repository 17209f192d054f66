#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/unique_fd.hpp"

namespace base {
namespace {

std::string os_error(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// ".<name>.tmp-" followed by mkstemp's six characters.
std::string temporary_prefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + ".tmp-";
}
constexpr std::size_t kTemporarySuffixLength = 6;

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinkHops = 40;

// The file a write of `path` replaces: a symbolic link (a dotfile kept in a repository) is
// followed to its target, so the rename lands on the target and the link stays a link. A link
// whose target does not exist yet gives that target, which the write creates.
std::expected<std::filesystem::path, std::string> write_target(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return std::unexpected(os_error("cannot inspect", current));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return std::unexpected("cannot follow " + current.string() + ": " + ec.message());
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::unexpected(path.string() + ": too many levels of symbolic links");
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& requested,
                                                       std::string_view bytes, FileMode mode) {
  const auto target = write_target(requested);
  if (!target) return std::unexpected(target.error());
  const std::filesystem::path& path = *target;
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string tmpl = (dir / (temporary_prefix(path) + "XXXXXX")).string();
  // Created 0600 by mkostemp, so a temporary of a private file is never readable by others.
  // Close-on-exec: a browser or helper started meanwhile on another thread must not inherit it.
  UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error("cannot create a temporary file for", path));
  const std::filesystem::path tmp = tmpl;
  const auto fail = [&](std::string_view what) {
    std::string text = os_error(what, path);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(text));
  };
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return fail("cannot set the mode of");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail("cannot flush");
  if (::close(fd.release()) != 0) return fail("cannot close");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot replace");
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return {};
}

std::size_t remove_stale_temporaries(const std::filesystem::path& requested) {
  // The temporaries lie beside the file the writes land in, which is a link's target.
  const std::filesystem::path path = write_target(requested).value_or(requested);
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::string prefix = temporary_prefix(path);
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix))
      continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::unexpected(std::string("not found"));
    return std::unexpected(os_error("cannot open", path));
  }
  std::string bytes;
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > max_bytes) return std::unexpected(std::string("file too large"));
  }
  if (in.bad()) return std::unexpected(os_error("cannot read", path));
  return bytes;
}

}  // namespace base
