/*
 * MailState's message commands carry out each change to a message in the same order: mark_present
 * seeds and marks the message in the document, the store changes, one MailAction is dispatched,
 * and engine work is queued for the server. apply_message_command routes menu, button and shortcut
 * commands. Reply, ReplyAll and Forward only become requests for the application. Moves and
 * deletes end in after_message_removed, which picks a new selection. Deleting from Trash goes
 * through purge_messages, which puts back whatever the document refused, so the store and the
 * queued purge match the document.
 */
#include <algorithm>

#include "doc/message_flags.hpp"
#include "mail_actions/dispatch_mail_action.hpp"
#include "mail_actions/draft_bounds.hpp"
#include "state/mail_state.hpp"

namespace mail {

void MailState::dispatch_mail_action(zelk_document::Document& document, const MailAction& action) {
  actions::dispatch_mail_action(action_host, document, action);
}

void MailState::mark_present(zelk_document::Document& document, const base::Uuid& id) {
  // An id that is not loaded returns before any seeding, so the document never gets entries for
  // messages the store lacks.
  if (store_.get(id) == nullptr) return;
  // The action must find the document as the first frame would have left it.
  seed_backlog.seed_now(document, store_, id);
  doc::mark_message_present(document, id.to_string());
}

void MailState::set_read(zelk_document::Document& document, const base::Uuid& id, bool read) {
  if (store_.get(id) == nullptr) return;
  mark_present(document, id);
  store_.set_read(id, read);
  dispatch_mail_action(document, action::SetRead{{id.to_string()}, read});
  queue_flag_sync(id);
  changed = true;
}

void MailState::toggle_star(zelk_document::Document& document, const base::Uuid& id) {
  const MailMessage* message = store_.get(id);
  if (message == nullptr) return;
  // The old flag is captured before toggling, so the dispatched action carries the new state, the
  // opposite of what the message had.
  const bool was_starred = message->starred;
  mark_present(document, id);
  store_.toggle_starred(id);
  dispatch_mail_action(document, action::SetStarred{{id.to_string()}, !was_starred});
  queue_flag_sync(id);
  changed = true;
}

void MailState::move_message(zelk_document::Document& document, const base::Uuid& id,
                             FolderRole role) {
  const MailMessage* message = store_.get(id);
  if (message == nullptr) return;
  // The copy keeps the source folder, which set_folder overwrites and which queue_move_sync needs.
  MailMessage before = *message;
  mark_present(document, id);
  store_.set_folder(id, role);
  dispatch_mail_action(document, action::Move{{id.to_string()}, std::string(folder_key(role))});
  queue_move_sync(std::move(before), role);
  // Without an account e-mail nothing is queued, and the list must still be redrawn.
  changed = true;
}

void MailState::after_message_removed(bool was_selected) {
  select_first_thread();
  // The window goes back to the list only when the removed message was the one open in a narrow
  // layout with the detail shown.
  if (was_selected && narrow_layout && detail_shown) push_request({AppRequest::ShowList{}});
}

std::vector<MailMessage> MailState::purge_messages(zelk_document::Document& document,
                                                   const std::vector<base::Uuid>& ids) {
  struct Removed {
    std::size_t position;
    MailMessage copy;
  };
  std::vector<Removed> removed;
  std::vector<base::Uuid> loaded;
  std::vector<std::string> texts;
  for (const base::Uuid& id : ids) {
    const MailMessage* message = store_.get(id);
    if (message == nullptr) continue;
    // The position is read before remove_all so that a refused message can be put back exactly
    // where it was.
    removed.push_back({*store_.position(id), *message});
    loaded.push_back(id);
    texts.push_back(id.to_string());
  }
  store_.remove_all(loaded);
  dispatch_mail_action(document, action::Purge{texts});

  // The document may refuse the purge (a message it does not hold in Trash); the server must
  // not lose a message the document keeps, so whatever it did not mark purged comes back to its
  // place. Going through the places in ascending order, every purged message before a place no
  // longer counts.
  std::vector<Removed*> by_position;
  for (Removed& r : removed) by_position.push_back(&r);
  // Reinserting in ascending order means the kept messages before a place are already back when
  // that place is reached.
  std::ranges::sort(by_position, std::ranges::less{}, &Removed::position);
  std::vector<bool> kept(removed.size(), false);
  std::size_t purged_before = 0;
  for (Removed* r : by_position) {
    if (doc::removed_in_document(document, r->copy)) {
      ++purged_before;
    } else {
      // by_position points into removed, which is not resized after it is filled, so the pointer
      // difference gives back the entry's index.
      kept[static_cast<std::size_t>(r - removed.data())] = true;
      // Say the removed positions are 2, 5 and 7, and only 2 was purged. Then 5 goes back at 4,
      // because one purged message came before it, and 7 goes back at 6, after the reinserted 5.
      store_.reinsert(r->copy, r->position - purged_before);
    }
  }
  std::vector<MailMessage> purged;
  for (std::size_t i = 0; i < removed.size(); ++i) {
    // The purged copies keep the order of the given ids, not the order of their positions.
    if (!kept[i]) purged.push_back(std::move(removed[i].copy));
  }
  return purged;
}

void MailState::apply_message_command(zelk_document::Document& document, const base::Uuid& id,
                                      MessageCommand command) {
  // Captured before the command runs, because moves and purges change the store and then the
  // selection.
  const bool was_selected = selected == id;
  switch (command) {
    case MessageCommand::Reply:
      push_request({AppRequest::Reply{id}});
      return;
    case MessageCommand::ReplyAll:
      push_request({AppRequest::ReplyAll{id}});
      return;
    case MessageCommand::Forward:
      push_request({AppRequest::Forward{id}});
      return;
    case MessageCommand::ToggleRead: {
      const MailMessage* message = store_.get(id);
      // An id that is not loaded asks for read, and set_read then ignores it.
      set_read(document, id, message == nullptr || !message->read);
      return;
    }
    case MessageCommand::ToggleStar:
      toggle_star(document, id);
      return;
    case MessageCommand::Archive:
      move_message(document, id, FolderRole::Archive);
      after_message_removed(was_selected);
      return;
    case MessageCommand::MoveToInbox:
      move_message(document, id, FolderRole::Inbox);
      after_message_removed(was_selected);
      return;
    case MessageCommand::MarkJunk:
      move_message(document, id, FolderRole::Junk);
      after_message_removed(was_selected);
      return;
    case MessageCommand::Delete:
      break;
  }

  const MailMessage* message = store_.get(id);
  if (message == nullptr) {
    // A message that is not loaded still gets a new selection.
    after_message_removed(was_selected);
    return;
  }
  MailMessage before = *message;
  if (before.folder == FolderRole::Trash) {
    mark_present(document, id);
    std::vector<MailMessage> purged = purge_messages(document, {id});
    // A refused purge leaves the message back in the store, so nothing is queued and the selection
    // stays.
    if (purged.empty()) return;
    queue_purge_sync(std::move(purged.front()));
    after_message_removed(was_selected);
    return;
  }
  mark_present(document, id);
  // The target folder is read back from the store after delete_message rather than assumed; a
  // message outside Trash must still be loaded after it.
  store_.delete_message(id);
  const MailMessage* moved = store_.get(id);
  if (moved == nullptr) base::fatal("a message outside Trash was removed by delete");
  const FolderRole target = moved->folder;
  dispatch_mail_action(document, action::Move{{id.to_string()}, std::string(folder_key(target))});
  queue_move_sync(std::move(before), target);
  after_message_removed(was_selected);
}

std::vector<MessageCommand> MailState::context_menu_entries(const base::Uuid& id) const {
  std::vector<MessageCommand> entries = {MessageCommand::Reply,      MessageCommand::ReplyAll,
                                         MessageCommand::Forward,    MessageCommand::ToggleRead,
                                         MessageCommand::ToggleStar, MessageCommand::Archive,
                                         MessageCommand::Delete};
  const MailMessage* message = store_.get(id);
  // MoveToInbox is offered only for a loaded message outside Inbox; an unknown id gets every other
  // entry.
  if (message != nullptr && message->folder != FolderRole::Inbox) {
    entries.push_back(MessageCommand::MoveToInbox);
  }
  entries.push_back(MessageCommand::MarkJunk);
  return entries;
}

void MailState::save_draft(zelk_document::Document& document, const DraftData& draft) {
  // Drafts touch neither the store nor the engine queue; they are bounded by sanitize_draft and
  // then dispatched.
  dispatch_mail_action(document, action::SaveDraft{actions::sanitize_draft(draft)});
}

}  // namespace mail
