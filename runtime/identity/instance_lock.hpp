#pragma once
// One running program per configuration root. Two instances saving the same document or account
// files would each keep only part of the other's changes, so the launcher takes this lock before
// it opens anything under the root and holds it for the process's life. The lock is the
// kernel's (flock on "<root>/.instance.lock"), so it goes with the process on any exit, a crash
// or kill -9 included; its descriptor is close-on-exec, so a browser or helper the program
// started cannot keep it.
#include <expected>
#include <filesystem>
#include <string>

#include "base/unique_fd.hpp"

namespace zelk_identity {

class InstanceLock {
 public:
  // Creates the root (0700) when missing and takes the lock without waiting. A root another
  // process holds gives a one-line text that says so.
  static std::expected<InstanceLock, std::string> acquire(const std::filesystem::path& root);

  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;

  static constexpr std::string_view kFileName = ".instance.lock";

 private:
  explicit InstanceLock(base::UniqueFd fd) : fd_(std::move(fd)) {}
  base::UniqueFd fd_;
};

}  // namespace zelk_identity
