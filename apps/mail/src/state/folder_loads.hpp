#pragma once
// How the current account's folders fared at their syncs in this run. An empty list of a folder
// that never loaded and whose last sync failed says nothing about the folder, so the window shows
// that failure in its place. Replaced with the store when the current account changes.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "records/folder_role.hpp"

namespace mail {

class FolderLoads {
 public:
  void loaded(FolderRole folder) {
    Entry& e = at(folder);
    e.loaded = true;
    e.failure.reset();
  }
  void failed(FolderRole folder, std::string why) { at(folder).failure = std::move(why); }
  // Why `folder` could not be loaded: present while no sync of it succeeded in this run and the
  // last one failed.
  const std::optional<std::string>& load_failure(FolderRole folder) const {
    static const std::optional<std::string> kNone;
    const Entry& e = entries_[static_cast<std::size_t>(folder)];
    return e.loaded ? kNone : e.failure;
  }

 private:
  struct Entry {
    bool loaded = false;
    std::optional<std::string> failure;  // of the last sync, cleared by a successful one
  };
  Entry& at(FolderRole folder) { return entries_[static_cast<std::size_t>(folder)]; }
  std::array<Entry, kAllFolderRoles.size()> entries_{};
};

}  // namespace mail
