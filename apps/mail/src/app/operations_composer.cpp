// The composer's side of the operations: whether it holds unsent work, keeping that work when it
// closes, and opening the document's draft in it.
#include "app/mail_app.hpp"
#include "base/unicode.hpp"

namespace mail::app {

namespace {

bool holds_content(const DraftData& draft) {
  for (const std::string* text : {&draft.to, &draft.cc, &draft.bcc, &draft.subject, &draft.body}) {
    if (!base::unicode::trim(*text).empty()) return true;
  }
  return !draft.attachments.empty() || draft.calendar_ics.has_value();
}

}  // namespace

bool MailApp::composer_has_content() const {
  return composer_.is_open() && holds_content(composer_.draft());
}

bool MailApp::worth_keeping(const DraftData& draft) const {
  return holds_content(draft) && composer_.changed_since_opened(draft);
}

void MailApp::keep_composition(zelk_document::Document& doc) {
  // Read after the window closed itself (Escape, Close): its fields still hold the composition.
  if (worth_keeping(composer_.draft())) {
    save_draft(doc);
    return;
  }
  composer_.close();
}

void MailApp::open_draft_in_composer(const DraftData& draft) {
  composer_.open_draft(draft);
  // The document's draft is what this composition starts from; a send of it retires the draft.
  drafts_.opened_document_draft(composer_.composition());
  needs_relayout_ = true;
}

}  // namespace mail::app
