#pragma once
// The temporary directory of a launch scene: it stands in for the configuration root (preferences,
// account changes, attachments) and is removed with everything in it when the application goes.
// A scene whose directory could not be made runs without one.
#include <filesystem>
#include <optional>

#include "accounts/account_persistence.hpp"

namespace mail::app {

class SampleDirectory {
 public:
  // A fresh "zelk-mail-sample-XXXXXX" in the system's temporary directory; without one when it
  // cannot be made.
  static SampleDirectory create();
  static SampleDirectory without_directory() { return SampleDirectory(std::nullopt); }

  SampleDirectory(SampleDirectory&& other) noexcept;
  SampleDirectory& operator=(SampleDirectory&& other) noexcept;
  SampleDirectory(const SampleDirectory&) = delete;
  SampleDirectory& operator=(const SampleDirectory&) = delete;
  ~SampleDirectory();

  const std::optional<std::filesystem::path>& path() const { return path_; }
  // Where account changes go for this scene.
  SampleDirState as_sample_dir_state() const { return SampleMode{path_}; }

 private:
  explicit SampleDirectory(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}
  void remove();

  std::optional<std::filesystem::path> path_;
};

}  // namespace mail::app
