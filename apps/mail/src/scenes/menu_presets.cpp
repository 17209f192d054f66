// The presets of the scenes that open the message context menu and the permanent-deletion
// confirmation.
#include <vector>

#include "scenes/presets.hpp"

namespace mail::scenes {

void preset_bulk_purge_confirmation(app::MailApp& app) {
  app.state().write([](MailState& s) {
    std::vector<base::Uuid> newest;
    for (const MailMessage* m : s.store().messages_in_folder(FolderRole::Inbox)) {
      if (newest.size() == 2) break;
      newest.push_back(m->id);
    }
    s.bulk_mode = true;
    s.search_focused = false;
    s.search_focus_requested = false;
    s.changed = true;
    // The store only: building the scene writes nothing to the document and sends nothing.
    for (const base::Uuid& id : newest) {
      s.store().set_folder(id, FolderRole::Trash);
      s.toggle_bulk_selection(id);
    }
    s.push_request({AppRequest::ConfirmPurge{}});
  });
  app.apply_queued_operations();
  app.mark_for_relayout();
}

void preset_context_menu(app::MailApp& app) {
  app.state().write([](MailState& s) {
    if (s.selected) s.push_request({AppRequest::OpenContextMenu{*s.selected, 790.0, 206.0}});
  });
  app.apply_queued_operations();
  app.mark_for_relayout();
}

}  // namespace mail::scenes
