/*
 * Owns one temporary directory made with mkdtemp and deletes it with everything in it when the
 * owner is destroyed or replaced by move-assignment. A move leaves the source with no path, so
 * only one object ever removes a given directory.
 */
#include "app/sample_directory.hpp"

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "base/log.hpp"

namespace mail::app {

SampleDirectory SampleDirectory::create() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "zelk-mail-sample-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place inside the string's buffer, so afterwards
  // pattern holds the created path; on failure the result simply has no directory.
  if (::mkdtemp(pattern.data()) == nullptr) return SampleDirectory(std::nullopt);
  return SampleDirectory(std::filesystem::path(pattern));
}

SampleDirectory::SampleDirectory(SampleDirectory&& other) noexcept
    : path_(std::exchange(other.path_, std::nullopt)) {}

SampleDirectory& SampleDirectory::operator=(SampleDirectory&& other) noexcept {
  if (this != &other) {
    remove();
    // The directory held before the assignment is removed first, so it is not left behind on disk.
    path_ = std::exchange(other.path_, std::nullopt);
  }
  return *this;
}

SampleDirectory::~SampleDirectory() {
  remove();
}

void SampleDirectory::remove() {
  if (!path_) return;
  std::error_code ec;
  std::filesystem::remove_all(*path_, ec);
  if (ec) {
    base::log::warn("mail::app", "mail: could not remove the sample directory",
                    {{"error", ec.message()}});
  }
  path_.reset();
}

}  // namespace mail::app
