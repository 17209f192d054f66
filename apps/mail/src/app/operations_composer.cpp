// The composer's side of the operations. The compose window is not part of the window yet: until
// it joins, nothing is open in it and a draft has nowhere to open (the document keeps it).
#include "app/mail_app.hpp"
#include "base/log.hpp"

namespace mail::app {

bool MailApp::composer_has_content() const { return false; }

void MailApp::open_draft_in_composer(const DraftData&) {
  base::log::debug("mail::app", "mail: no composer to open the draft in");
}

}  // namespace mail::app
