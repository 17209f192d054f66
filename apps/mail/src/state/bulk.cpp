#include <algorithm>

#include "doc/message_flags.hpp"
#include "mail_actions/bounds.hpp"
#include "state/mail_state.hpp"

namespace mail {
namespace {

std::vector<std::string> id_texts(std::span<const base::Uuid> ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const base::Uuid& id : ids) out.push_back(id.to_string());
  return out;
}

// What a bulk action asks the document to hold for each message.
struct Wanted {
  std::optional<bool> read;
  std::optional<FolderRole> folder;
};

// Whether the document took the change: actions touch present messages only, so a message it
// refused (one purged meanwhile) keeps its old value or has none.
bool document_holds(const zelk_document::Document& document, const base::Uuid& id,
                    const Wanted& wanted) {
  const std::string text = id.to_string();
  if (!doc::is_message_present(document, text)) return false;
  if (wanted.read && doc::message_read(document, text) != wanted.read) return false;
  if (wanted.folder && doc::message_folder(document, text) != wanted.folder) return false;
  return true;
}

MailAction action_for(std::vector<std::string> ids, const Wanted& wanted) {
  if (wanted.read) return action::SetRead{std::move(ids), *wanted.read};
  return action::Move{std::move(ids), std::string(folder_key(*wanted.folder))};
}

// One action names at most kMaxActionIds messages and drops the rest, so a larger selection
// goes out in several. Gives the ids the document took, in selection order.
std::vector<base::Uuid> dispatch_in_chunks(MailState& state, zelk_document::Document& document,
                                           const std::vector<base::Uuid>& ids,
                                           const Wanted& wanted) {
  const std::span<const base::Uuid> all(ids);
  for (std::size_t at = 0; at < all.size(); at += actions::kMaxActionIds) {
    const auto chunk = all.subspan(at, std::min(actions::kMaxActionIds, all.size() - at));
    state.dispatch_mail_action(document, action_for(id_texts(chunk), wanted));
  }
  std::vector<base::Uuid> accepted;
  for (const base::Uuid& id : ids) {
    if (document_holds(document, id, wanted)) accepted.push_back(id);
  }
  return accepted;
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

  // The store and the server follow only what the document took, so that the next overlay
  // cannot move a message back that the server has moved, and the count is what was done.
  switch (action) {
    case BulkAction::MarkRead:
    case BulkAction::MarkUnread: {
      const bool read = action == BulkAction::MarkRead;
      const std::vector<base::Uuid> accepted =
          dispatch_in_chunks(*this, document, ids, Wanted{read, std::nullopt});
      for (const base::Uuid& id : accepted) store_.set_read(id, read);
      for (const base::Uuid& id : accepted) queue_flag_sync(id);
      changed = true;
      return accepted.size();
    }
    case BulkAction::Archive:
    case BulkAction::Trash: {
      const FolderRole target =
          action == BulkAction::Archive ? FolderRole::Archive : FolderRole::Trash;
      // Trash skips what is there already: it is neither purged nor counted.
      std::vector<base::Uuid> movable;
      for (const base::Uuid& id : ids) {
        if (action == BulkAction::Archive || store_.get(id)->folder != FolderRole::Trash) {
          movable.push_back(id);
        }
      }
      std::vector<base::Uuid> accepted;
      if (!movable.empty())
        accepted = dispatch_in_chunks(*this, document, movable, Wanted{std::nullopt, target});
      for (const base::Uuid& id : accepted) {
        MailMessage before = *store_.get(id);
        store_.set_folder(id, target);
        queue_move_sync(std::move(before), target);
      }
      bulk_selection.clear();
      select_first_thread();
      return accepted.size();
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
