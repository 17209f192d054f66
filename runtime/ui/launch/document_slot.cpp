#include "ui/launch/document_slot.hpp"

#include "base/log.hpp"

namespace zelk_ui::launch {

DocumentSlot DocumentSlot::in_memory() {
  return DocumentSlot(zelk_document::Document());
}

DocumentSlot DocumentSlot::persisted(persist::PersistedDocument document) {
  return DocumentSlot(std::move(document));
}

zelk_document::Document& DocumentSlot::document() {
  if (auto* p = std::get_if<persist::PersistedDocument>(&doc_)) return p->document();
  return std::get<zelk_document::Document>(doc_);
}

void DocumentSlot::commit() {
  if (auto* doc = std::get_if<zelk_document::Document>(&doc_)) {
    // Nothing saves or sends an in-memory document's changes: keeping them would only grow.
    (void)doc->take_changes();
    return;
  }
  (void)document().commit();
}

namespace {

constexpr auto kSaveInterval = std::chrono::seconds(1);

}  // namespace

void DocumentSlot::maybe_save(Instant now, bool force) {
  auto* p = std::get_if<persist::PersistedDocument>(&doc_);
  if (!p) return;
  if (force || !last_attempt_ || now - *last_attempt_ >= kSaveInterval) {
    if (auto saved = p->save_if_changed(); !saved) {
      // Retried a second later, not on every frame.
      last_attempt_ = now;
      failed(std::move(saved.error()));
    } else {
      // A failure is forgotten only once a later write has come back written.
      if (p->settled()) last_error_.reset();
      if (*saved) {
        last_attempt_ = now;
        ++saves_;
      }
    }
  }
  schedule_next_save(now);
}

void DocumentSlot::schedule_next_save(Instant now) {
  auto* p = std::get_if<persist::PersistedDocument>(&doc_);
  if (!p || !p->has_unsaved()) {
    save_due_.reset();
    return;
  }
  Instant due = last_attempt_ ? *last_attempt_ + kSaveInterval : now;
  // Nothing more could be done now (a write still under way): look again in a second.
  if (due <= now) due = now + kSaveInterval;
  save_due_ = due;
}

void DocumentSlot::flush() {
  auto* p = std::get_if<persist::PersistedDocument>(&doc_);
  if (!p) return;
  if (auto flushed = p->flush(); !flushed) failed(std::move(flushed.error()));
}

void DocumentSlot::failed(std::string error) {
  // Logged once per distinct failure.
  if (last_error_ != error) base::log::error("zelk_ui", "document save failed", {{"error", error}});
  last_error_ = std::move(error);
}

}  // namespace zelk_ui::launch
