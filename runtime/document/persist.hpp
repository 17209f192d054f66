#pragma once
// The toolkit's persistence opener: the local document of one application, kept as a file under
// the configuration root. The launcher opens it once, lends the document to the application,
// and saves it when its heads moved.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "document/document.hpp"

namespace zelk_ui::persist {

// `<root>/documents/<app_id>.zdoc`.
std::filesystem::path document_path(const std::filesystem::path& config_root,
                                    std::string_view app_id);

class PersistedDocument {
 public:
  PersistedDocument(zelk_document::Document document, std::filesystem::path path);

  zelk_document::Document& document() { return document_; }
  const std::filesystem::path& path() const { return path_; }

  // Writes the file atomically when the heads differ from the last ones loaded or saved; a
  // failed write keeps the old file and is tried again by the next call.
  std::expected<bool, std::string> save_if_changed();

 private:
  zelk_document::Document document_;
  std::filesystem::path path_;
  zelk_document::Heads saved_heads_;
};

// Opens the application's document under the configuration root, or an empty one when there is
// no file yet (the folder is created; the file appears with the first save). A file that cannot
// be read or is damaged is refused, never replaced.
std::expected<PersistedDocument, std::string> open(const std::filesystem::path& config_root,
                                                   std::string_view app_id);

}  // namespace zelk_ui::persist
