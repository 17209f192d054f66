#include "document/persist.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/atomic_file.hpp"

namespace zelk_ui::persist {

std::filesystem::path document_path(const std::filesystem::path& config_root,
                                    std::string_view app_id) {
  return config_root / "documents" / (std::string(app_id) + ".zdoc");
}

PersistedDocument::PersistedDocument(zelk_document::Document document, std::filesystem::path path)
    : document_(std::move(document)), path_(std::move(path)) {
  saved_heads_ = document_.get_heads();
}

std::expected<bool, std::string> PersistedDocument::save_if_changed() {
  const zelk_document::Heads heads = document_.get_heads();
  // The non-throwing lookup: a path that cannot be looked up is written, and that write reports.
  std::error_code ec;
  if (heads == saved_heads_ && std::filesystem::exists(path_, ec)) return false;
  if (auto saved = document_.save_to_file(path_); !saved) return std::unexpected(saved.error());
  saved_heads_ = heads;
  return true;
}

std::expected<PersistedDocument, std::string> open(const std::filesystem::path& config_root,
                                                   std::string_view app_id) {
  if (app_id.empty() || app_id.find('/') != std::string_view::npos || app_id.starts_with(".")) {
    return std::unexpected(std::string("invalid application id for a document"));
  }
  const std::filesystem::path path = document_path(config_root, app_id);
  std::error_code ec;
  if (config_root.has_parent_path())
    std::filesystem::create_directories(config_root.parent_path(), ec);
  if (ec) return std::unexpected("cannot create " + config_root.string() + ": " + ec.message());
  // The root and its documents folder hold mail: created for their owner only.
  for (const auto& dir : {config_root, path.parent_path()}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
  }
  // One instance per root (the launcher's lock), so no save of this file is running: any
  // temporary beside it is what an interrupted save left.
  base::remove_stale_temporaries(path);
  if (!std::filesystem::exists(path, ec)) {
    if (ec) return std::unexpected("cannot look up " + path.string() + ": " + ec.message());
    return PersistedDocument(zelk_document::Document(), path);
  }
  auto doc = zelk_document::Document::load_from_file(path);
  if (!doc) return std::unexpected(doc.error());
  return PersistedDocument(std::move(*doc), path);
}

}  // namespace zelk_ui::persist
