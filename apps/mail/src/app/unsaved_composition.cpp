// The open composition kept in the document while the composer is open. The composer's fields
// live only in the window until a save or a close writes the draft; without this, a window killed
// with the composer open (a crash, the session ending) would take everything typed with it.
#include "app/mail_app.hpp"
#include "doc/draft_store.hpp"
#include "mail_actions/draft_bounds.hpp"

namespace mail::app {

void MailApp::keep_unsaved_composition(zelk_document::Document& doc) {
  if (!composer_.is_open()) {
    // Sent, saved, kept as the draft on closing, or discarded: nothing is left to recover.
    if (kept_composition_) doc::clear_unsaved_composition(doc);
    kept_composition_.reset();
    composition_changed_ = false;
    return;
  }
  if (composer_.is_dirty()) composition_changed_ = true;
  if (!composition_changed_) return;
  if (composition_kept_at_ && frame_now_ - *composition_kept_at_ < kKeepCompositionInterval) return;
  composition_changed_ = false;
  composition_kept_at_ = frame_now_;
  DraftData now = composer_.draft();
  // A pointer move or the caret marks the composer for painting without changing what it holds.
  if (now == kept_composition_) return;
  // What closing the composer would keep, and nothing it would not.
  if (worth_keeping(now)) {
    doc::save_unsaved_composition(doc, actions::sanitize_draft(now));
    kept_composition_ = std::move(now);
  } else if (kept_composition_) {
    doc::clear_unsaved_composition(doc);
    kept_composition_.reset();
  }
}

void MailApp::recover_unsaved_composition(zelk_document::Document& doc) {
  if (unsaved_composition_checked_) return;
  unsaved_composition_checked_ = true;
  // The last window ended with the composer open and never closed it: the composition becomes
  // the draft, as closing the window would have made it. The Drafts row that mirrors it follows
  // when this frame applies the changed document.
  if (const std::optional<DraftData> unsaved = doc::load_unsaved_composition(doc)) {
    state_.write([&](MailState& s) { s.save_draft(doc, *unsaved); });
  }
  doc::clear_unsaved_composition(doc);
}

}  // namespace mail::app
