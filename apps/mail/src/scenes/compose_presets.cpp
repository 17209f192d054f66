// The composer's scenes: the sample draft, and a reply to the newest message in Inbox.
#include <algorithm>

#include "scenes/presets.hpp"

namespace mail::scenes {

void preset_compose(app::MailApp& app) {
  app.composer().fill_sample_draft("Mara Lindqvist <mara.lindqvist@example.com>");
  app.mark_for_relayout();
}

void preset_reply(app::MailApp& app) {
  app.state().write([](MailState& s) {
    const MailMessage* newest = nullptr;
    for (const base::Uuid& id : s.store().order()) {
      const MailMessage* m = s.store().get(id);
      if (m == nullptr || m->folder != FolderRole::Inbox) continue;
      if (newest == nullptr || m->date > newest->date) newest = m;
    }
    if (newest != nullptr) s.push_request({AppRequest::Reply{newest->id}});
  });
  app.apply_queued_operations();
  app.mark_for_relayout();
}

}  // namespace mail::scenes
