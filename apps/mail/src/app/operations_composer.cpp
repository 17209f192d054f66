// The composer's side of the operations: whether it holds unsent work, and opening the
// document's draft in it.
#include "app/mail_app.hpp"
#include "base/unicode.hpp"

namespace mail::app {

bool MailApp::composer_has_content() const {
  if (!composer_.is_open()) return false;
  const DraftData draft = composer_.draft();
  for (const std::string* text : {&draft.to, &draft.cc, &draft.bcc, &draft.subject, &draft.body}) {
    if (!base::unicode::trim(*text).empty()) return true;
  }
  return !draft.attachments.empty() || draft.calendar_ics.has_value();
}

void MailApp::open_draft_in_composer(const DraftData& draft) {
  composer_.open_draft(draft);
  // The document's draft is what this composition starts from; a send of it retires the draft.
  document_draft_composition_ = composer_.composition();
  edited_message_.reset();
  needs_relayout_ = true;
}

}  // namespace mail::app
