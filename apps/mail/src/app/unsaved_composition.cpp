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
    if (composition_in_document_) doc::clear_unsaved_composition(doc);
    composition_in_document_ = false;
    composition_changed_ = false;
    return;
  }
  if (composer_.is_dirty()) composition_changed_ = true;
  if (!composition_changed_) return;
  if (composition_kept_at_ && frame_now_ - *composition_kept_at_ < kKeepCompositionInterval) return;
  composition_changed_ = false;
  composition_kept_at_ = frame_now_;
  // What closing the composer would keep, and nothing it would not.
  if (composer_.changed_since_opened() && composer_has_content()) {
    doc::save_unsaved_composition(doc, actions::sanitize_draft(composer_.draft()));
    composition_in_document_ = true;
  } else if (composition_in_document_) {
    doc::clear_unsaved_composition(doc);
    composition_in_document_ = false;
  }
}

void MailApp::recover_unsaved_composition(zelk_document::Document& doc) {
  if (unsaved_composition_checked_) return;
  unsaved_composition_checked_ = true;
  // The last window ended with the composer open and never closed it: the composition becomes
  // the draft, as closing the window would have made it.
  if (const std::optional<DraftData> unsaved = doc::load_unsaved_composition(doc)) {
    state_.write([&](MailState& s) { s.save_draft(doc, *unsaved); });
  }
  doc::clear_unsaved_composition(doc);
}

}  // namespace mail::app
