/*
 * Writes a saved attachment's bytes to the chosen path without ever leaving a half-written
 * destination. write_save_destination checks the size limit, the name and the parent folder,
 * inspects whatever stands at the destination, calls the optional after_check hook, then writes a
 * hidden temporary file in the same folder, flushes and closes it and renames it over the
 * destination; TemporaryFile removes the temporary on every failure after it was named.
 */
#include "app/attachments/save_destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/unique_fd.hpp"
#include "base/uuid.hpp"

namespace mail::app {
namespace {

std::string system_error(int error) {
  return std::strerror(error);
}

std::expected<void, std::string> failed(std::string text) {
  return std::unexpected(std::move(text));
}

// A fresh hidden name in the folder that does not depend on the destination's name, so that a
// long destination name cannot make it too long.
std::string temporary_name() {
  return ".mail-save-" + base::Uuid::new_v4().to_string().substr(0, 13) + ".tmp";
}

// Removes the temporary file unless the write finished.
class TemporaryFile {
 public:
  TemporaryFile(int dir, std::string name) : dir_(dir), name_(std::move(name)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Every return between creating the temporary and keep() therefore deletes it, including when
  // the rename failed.
  ~TemporaryFile() {
    if (!kept_) ::unlinkat(dir_, name_.c_str(), 0);
  }
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  int dir_;
  std::string name_;
  bool kept_ = false;
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      // An interrupted write is retried; short writes continue from the bytes already written.
      if (errno == EINTR) continue;
      return failed(fmt::format("couldn’t write the file: {}", system_error(errno)));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// Moves the finished file over the destination inside the same folder. Where nothing stood at
// the check, something that appeared since is not replaced.
std::expected<void, std::string> put_in_place(int dir, const std::string& from,
                                              const std::string& to, bool existed) {
  // When something existed at the check, this branch is skipped and the plain rename below
  // replaces it.
  if (!existed) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return failed("the destination changed while saving");
    // File systems without the flag fall back to a plain replacing rename.
    if (errno != EINVAL && errno != ENOSYS) {
      return failed(fmt::format("couldn’t replace the file: {}", system_error(errno)));
    }
  }
  if (::renameat(dir, from.c_str(), dir, to.c_str()) != 0) {
    return failed(fmt::format("couldn’t replace the file: {}", system_error(errno)));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_save_destination(const std::filesystem::path& destination,
                                                        std::string_view bytes,
                                                        const AfterDestinationCheck& after_check) {
  // Checked again here, where the bytes are written, so the limit holds for any caller of this
  // function.
  if (bytes.size() > kSaveLimitBytes) {
    return failed(fmt::format("attachment exceeds the {}-byte save limit", kSaveLimitBytes));
  }
  const std::string name = destination.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return failed("selected destination is not a regular file");
  }
  if (!destination.has_parent_path()) return failed("selected destination has no parent folder");
  // Every later step is relative to this folder descriptor, so the check and the rename address
  // the same folder even if its path changes meanwhile.
  const base::UniqueFd dir(
      ::open(destination.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    if (errno == ENOTDIR) return failed("selected destination is outside a regular folder");
    return failed(fmt::format("couldn’t inspect selected folder: {}", system_error(errno)));
  }

  struct stat st {};
  bool existed = true;
  // AT_SYMLINK_NOFOLLOW inspects a link itself, so a link to a regular file is still refused
  // below.
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      return failed(fmt::format("couldn’t inspect selected destination: {}", system_error(errno)));
    }
    existed = false;
  } else if (S_ISLNK(st.st_mode)) {
    return failed("refusing to overwrite a symbolic-link destination");
  } else if (!S_ISREG(st.st_mode)) {
    return failed("selected destination is not a regular file");
  }
  // The hook runs after the destination was inspected and before anything is written.
  if (after_check) after_check();

  TemporaryFile temporary(dir.get(), temporary_name());
  base::UniqueFd out(::openat(dir.get(), temporary.name().c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) {
    return failed(fmt::format("couldn’t create the file: {}", system_error(errno)));
  }
  if (auto written = write_all(out.get(), bytes); !written) return written;
  if (::fsync(out.get()) != 0) {
    return failed(fmt::format("couldn’t flush the file: {}", system_error(errno)));
  }
  // Released first so the descriptor is closed once and its close error can be reported.
  if (::close(out.release()) != 0) {
    return failed(fmt::format("couldn’t close the file: {}", system_error(errno)));
  }
  if (auto placed = put_in_place(dir.get(), temporary.name(), name, existed); !placed) {
    return placed;
  }
  // After the rename the temporary name no longer exists, so removal is switched off.
  temporary.keep();
  ::fsync(dir.get());
  return {};
}

}  // namespace mail::app
