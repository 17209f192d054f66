#include <algorithm>

#include "state/mail_state.hpp"

namespace mail {
namespace {

std::vector<std::string> id_texts(const std::vector<base::Uuid>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const base::Uuid& id : ids) out.push_back(id.to_string());
  return out;
}

}  // namespace

std::size_t MailState::apply_bulk_action(zelk_document::Document& document, BulkAction action) {
  const std::vector<base::Uuid> ids = bulk_selected_ids();
  if (ids.empty()) return 0;
  if (action == BulkAction::Purge) {
    const bool all_in_trash = std::ranges::all_of(ids, [&](const base::Uuid& id) {
      const MailMessage* message = store_.get(id);
      return message != nullptr && message->folder == FolderRole::Trash;
    });
    if (!all_in_trash) return 0;
  }
  for (const base::Uuid& id : ids) mark_present(document, id);

  switch (action) {
    case BulkAction::MarkRead:
    case BulkAction::MarkUnread: {
      const bool read = action == BulkAction::MarkRead;
      for (const base::Uuid& id : ids) store_.set_read(id, read);
      dispatch_mail_action(document, action::SetRead{id_texts(ids), read});
      for (const base::Uuid& id : ids) queue_flag_sync(id);
      changed = true;
      return ids.size();
    }
    case BulkAction::Archive: {
      std::vector<MailMessage> copies;
      for (const base::Uuid& id : ids) copies.push_back(*store_.get(id));
      for (const base::Uuid& id : ids) store_.set_folder(id, FolderRole::Archive);
      dispatch_mail_action(
          document, action::Move{id_texts(ids), std::string(folder_key(FolderRole::Archive))});
      for (MailMessage& copy : copies) queue_move_sync(std::move(copy), FolderRole::Archive);
      bulk_selection.clear();
      select_first_thread();
      return ids.size();
    }
    case BulkAction::Trash: {
      std::vector<base::Uuid> movable;
      std::vector<MailMessage> copies;
      for (const base::Uuid& id : ids) {
        const MailMessage* message = store_.get(id);
        if (message->folder == FolderRole::Trash) continue;
        movable.push_back(id);
        copies.push_back(*message);
      }
      if (!movable.empty()) {
        for (const base::Uuid& id : movable) store_.set_folder(id, FolderRole::Trash);
        dispatch_mail_action(
            document, action::Move{id_texts(movable), std::string(folder_key(FolderRole::Trash))});
      }
      for (MailMessage& copy : copies) queue_move_sync(std::move(copy), FolderRole::Trash);
      bulk_selection.clear();
      select_first_thread();
      return movable.size();
    }
    case BulkAction::Purge: {
      std::vector<MailMessage> purged = purge_messages(document, ids);
      // A refused purge keeps everything: the selection stays for the user to see why.
      if (purged.empty()) return 0;
      for (MailMessage& copy : purged) queue_purge_sync(std::move(copy));
      bulk_selection.clear();
      select_first_thread();
      return purged.size();
    }
  }
  return 0;
}

}  // namespace mail
