/*
 * Turns each user action into changes on a MailState. open_folder switches account and folder and
 * asks for the drawer to close. activate_row sends a list row to the bulk selection, the composer
 * or the reader. run_bulk_action applies an action to the bulk selection and writes the status
 * line, except purge, which only requests confirmation. The anonymous helpers choose that line's
 * words, either the pressed button's label or a past-tense sentence.
 */
#include "state/user_actions.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace mail {
namespace {

struct BulkWords {
  std::string_view label;  // the toolbar button's
  std::string_view done;   // what was done, before the count
  std::string_view tail;   // after "message(s)"
};

BulkWords bulk_words(BulkAction action) {
  switch (action) {
    case BulkAction::Archive:
      return {"Archive", "Archived", ""};
    case BulkAction::Trash:
      return {"Move to Trash", "Moved", " to Trash"};
    case BulkAction::Purge:  // never counted here: a purge waits for its confirmation
      return {"Delete permanently", "", ""};
    case BulkAction::MarkRead:
      return {"Mark read", "Marked", " read"};
    case BulkAction::MarkUnread:
      return {"Mark unread", "Marked", " unread"};
  }
  // Reached only for a value outside the enumerators, giving all-empty words.
  return {};
}

std::string bulk_status(BulkAction action, std::size_t n, BulkWording wording) {
  const BulkWords words = bulk_words(action);
  // With n == 3, Trash as Done reads "Moved 3 messages to Trash" and as ButtonLabel "Move to Trash
  // 3 messages"; with n == 1 it is "message".
  const std::string_view plural = n == 1 ? "" : "s";
  if (wording == BulkWording::ButtonLabel) {
    return fmt::format("{} {} message{}", words.label, n, plural);
  }
  return fmt::format("{} {} message{}{}", words.done, n, plural, words.tail);
}

}  // namespace

void open_folder(MailState& s, std::size_t account, FolderRole role) {
  s.set_active_account(account);
  s.changed = true;
  s.select_folder(role);
  s.push_request({AppRequest::CloseDrawer{}});
}

bool activate_row(MailState& s, zelk_document::Document& doc, const base::Uuid& id) {
  // The toggle's result is the return value, and a draft in bulk mode is toggled rather than
  // edited.
  if (s.bulk_mode) return s.toggle_bulk_selection(id);
  const MailMessage* m = s.store().get(id);
  // A row whose message is not in the store has a null `m` and goes to open_message.
  if (m != nullptr && m->folder == FolderRole::Drafts) {
    s.push_request({AppRequest::EditDraftMessage{id}});
  } else {
    s.open_message(doc, id);
  }
  return true;
}

std::size_t run_bulk_action(MailState& s, zelk_document::Document& doc, BulkAction action,
                            BulkWording wording) {
  if (action == BulkAction::Purge) {
    ask_to_purge(s);
    return 0;
  }
  const std::size_t n = s.apply_bulk_action(doc, action);
  // When nothing was acted on, the previous status and the changed flag stay as they were.
  if (n > 0) {
    s.status = bulk_status(action, n, wording);
    s.changed = true;
  }
  return n;
}

void ask_to_purge(MailState& s) {
  s.push_request({AppRequest::ConfirmPurge{}});
}

}  // namespace mail
