#pragma once
// The toolkit's persistence opener: the local document of one application, kept as a file under
// the configuration root. The launcher opens it once, lends the document to the application,
// and saves it when its heads moved.
//
// Saving costs the caller's thread only the encoding of the changes made since the last save:
// a background writer keeps a copy of the document in step by applying those changes, and
// writes that copy's snapshot atomically. Writes happen in order, and a save queued while an
// earlier one still waits is folded into it.
#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.hpp"
#include "base/file_writer.hpp"
#include "document/document.hpp"

namespace zelk_ui::persist {

// `<root>/documents/<app_id>.zdoc`.
std::filesystem::path document_path(const std::filesystem::path& config_root,
                                    std::string_view app_id);

class PersistedDocument {
 public:
  // `stored` is the file's content `document` was loaded from (none for a new file): the writer's
  // copy starts from it.
  PersistedDocument(zelk_document::Document document, std::filesystem::path path,
                    std::optional<std::string> stored = std::nullopt);
  PersistedDocument(PersistedDocument&&) noexcept = default;
  PersistedDocument& operator=(PersistedDocument&&) noexcept = default;
  // Finishes the queued writes.
  ~PersistedDocument() = default;

  zelk_document::Document& document() { return document_; }
  const std::filesystem::path& path() const { return path_; }

  // Queues a write when the heads differ from the last ones loaded or queued, or when the file
  // is not written yet; gives whether it did. An earlier write that failed is given as the
  // error, once, and its content is queued again by the next call: a failed write keeps the old
  // file.
  std::expected<bool, std::string> save_if_changed();
  // Waits for every queued write; the failure of the last one, given once as by
  // save_if_changed.
  std::expected<void, std::string> flush();
  // The last write queued has come back written (or none was needed since the file was read).
  bool settled() const { return written_ && !outcome_; }
  // Something is not known to be on disk yet: changes since the last save, a failed write, or a
  // write whose outcome has not been read.
  bool has_unsaved() { return !settled() || document_.get_heads() != saved_heads_; }

 private:
  struct Copy;
  // The outcome of the last queued write if it has come back.
  std::expected<void, std::string> take_outcome();

  zelk_document::Document document_;
  std::filesystem::path path_;
  zelk_document::Heads saved_heads_;
  bool written_ = false;  // the file holds the heads in saved_heads_, or a write of them is queued
  std::shared_ptr<Copy> copy_;
  std::optional<base::Receiver<base::FileWriter::Outcome>> outcome_;
  std::unique_ptr<base::FileWriter> writer_;  // last: finishes its jobs before the rest goes
};

// Opens the application's document under the configuration root, or an empty one when there is
// no file yet (the folder is created; the file appears with the first save). A file that cannot
// be read or is damaged is refused, never replaced.
std::expected<PersistedDocument, std::string> open(const std::filesystem::path& config_root,
                                                   std::string_view app_id);

}  // namespace zelk_ui::persist
