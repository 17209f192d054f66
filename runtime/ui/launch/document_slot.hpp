#pragma once
// The document the launcher lends to the application: persisted under the configuration root, or
// in memory for scenes. After every lending the pending changes are committed; the file is saved
// when its heads moved, at most once a second and once more at exit. Saving hands the changes to
// a background writer; only the exit waits for the writes to finish.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "document/document.hpp"
#include "document/persist.hpp"
#include "ui/widget.hpp"

namespace zelk_ui::launch {

class DocumentSlot {
 public:
  static DocumentSlot in_memory();
  static DocumentSlot persisted(persist::PersistedDocument document);

  zelk_document::Document& document();
  bool is_persisted() const { return std::holds_alternative<persist::PersistedDocument>(doc_); }

  // Called after every widget operation that was handed the document. An in-memory document
  // then forgets its changes, which nothing saves.
  void commit();
  // Saves when the heads changed and the last save is at least a second old (or `force`).
  // Failures are logged and retried by a later call; they never stop the loop.
  void maybe_save(Instant now, bool force = false);
  // When the loop must call maybe_save again even if nothing else happens: a change waiting for
  // its second would otherwise stay unsaved until the next input, and a failed write unretried.
  std::optional<Instant> save_due() const { return save_due_; }
  // Waits for every queued write (at exit); a failure is logged and kept as by maybe_save.
  void flush();
  std::optional<std::string> last_error() const { return last_error_; }
  // Saves handed to the writer.
  std::size_t saves() const { return saves_; }

 private:
  explicit DocumentSlot(std::variant<zelk_document::Document, persist::PersistedDocument> doc)
      : doc_(std::move(doc)) {}

  std::variant<zelk_document::Document, persist::PersistedDocument> doc_;
  std::optional<Instant> last_attempt_;  // of the last save written or failed
  std::optional<std::string> last_error_;
  void failed(std::string error);
  void schedule_next_save(Instant now);
  std::optional<Instant> save_due_;
  std::size_t saves_ = 0;
};

}  // namespace zelk_ui::launch
