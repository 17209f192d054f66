/*
 * MailState's list views and navigation. A non-blank search text makes the list single-message
 * search results, which are kept until the store revision or the query changes. Otherwise the list
 * is the rows of the shown folder's kept conversations. Row lookups, moving the selection and the
 * reader's conversation all work over these rows. Opening or previewing a message switches to its
 * folder and clears the search. The bulk selection keeps the order ids were chosen in and is
 * checked against the store when it is read.
 */
#include <algorithm>

#include "records/text_trim.hpp"
#include "state/mail_state.hpp"

namespace mail {

std::vector<MailThread> MailState::thread_view() const {
  return folder_conversations();
}

bool MailState::searching() const {
  // A query of only whitespace counts as no search, so the folder rows show.
  return !trim_text(search_query).empty();
}

const FolderConversations& MailState::shown_conversations() const {
  // Each folder's conversations catch up on every call, not only the shown folder's, so that
  // switching folders finds them current.
  for (FolderConversations& kept : conversations_of_) kept.catch_up(store_);
  return conversations_of_[static_cast<std::size_t>(folder)];
}

const std::vector<MailThread>& MailState::folder_conversations() const {
  return shown_conversations().threads();
}

const std::vector<MessageRow>& MailState::search_rows() const {
  // Both the revision and the query must match for the kept rows to be reused.
  if (search_rows_ && search_rows_->revision == store_.revision() &&
      search_rows_->query == search_query) {
    return search_rows_->rows;
  }
  SearchRows found{store_.revision(), search_query, {}};
  // Trash is left out; at most 4,096 messages are examined and 200 returned.
  for (const MailMessage* message : store_.search(search_query, SearchFolder::any_but_trash(),
                                                  kSearchScanLimit, kSearchResultLimit)) {
    found.rows.push_back({message->id, 1});
  }
  search_rows_ = std::move(found);
  return search_rows_->rows;
}

std::vector<MessageRow> MailState::visible_rows() const {
  return list_rows();
}

const std::vector<MessageRow>& MailState::list_rows() const {
  return searching() ? search_rows() : shown_conversations().rows();
}

std::vector<const MailMessage*> MailState::selected_conversation() const {
  const MailMessage* chosen = selected ? store_.get(*selected) : nullptr;
  if (chosen == nullptr) return {};
  std::vector<const MailMessage*> members = conversations_.members_like(store_, *chosen);
  // The list of the message's own folder keeps conversations of one subject apart by their
  // replies, and the reader shows the one of the selection's row. Messages that no reply ties
  // to another stay gathered by their subject.
  if (chosen->folder != folder || searching()) return members;
  const std::optional<std::size_t> row = row_holding(chosen->id);
  if (!row) return members;
  const std::vector<MessageRow>& rows = list_rows();
  // A row is loose when it is absent or holds a single message.
  const auto loose = [&](std::optional<std::size_t> at) { return !at || rows[*at].count <= 1; };
  std::erase_if(members, [&](const MailMessage* member) {
    const std::optional<std::size_t> other = row_holding(member->id);
    // If the selection is in a row of count 1, a member in another row of count 1 stays, while one
    // in a row of count 4 is dropped; if the selection's row has count 3, only members of that
    // same row stay.
    return other != row && !(loose(row) && loose(other));
  });
  return members;
}

void MailState::select_first_thread() {
  const std::vector<MailThread>& threads = folder_conversations();
  if (threads.empty() || threads.front().ids.empty()) {
    selected.reset();
  } else {
    // The last of the first conversation's ids becomes the selection; with no conversations the
    // selection is cleared.
    selected = threads.front().ids.back();
  }
  changed = true;
}

std::optional<std::size_t> MailState::row_holding(const base::Uuid& id) const {
  if (searching()) {  // a few single messages
    const std::vector<MessageRow>& rows = search_rows();
    const auto found = std::ranges::find(rows, id, &MessageRow::id);
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
  }
  // Found through the conversations' own member table, so that a key press costs no search of
  // the rows and coming back from a search rebuilds nothing.
  return shown_conversations().row_of(id);
}

std::optional<std::size_t> MailState::selected_row() const {
  if (!selected) return std::nullopt;
  if (const auto row = row_holding(*selected)) return row;
  // A message outside the rows' conversations (a search shows single messages; the Starred view
  // only the starred members) belongs to the row of the newest member of what the reader shows
  // with it that has one.
  const MailMessage* chosen = store_.get(*selected);
  if (chosen == nullptr) return std::nullopt;
  const std::vector<const MailMessage*> members = conversations_.members_like(store_, *chosen);
  // Walking from the back, the first member that a row holds decides the row.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (const auto row = row_holding((*it)->id)) return row;
  }
  return std::nullopt;
}

void MailState::move_selection(std::int32_t step) {
  const std::vector<MessageRow>& rows = list_rows();
  if (rows.empty()) return;
  // With no row for the selection, stepping starts from row 0; with 10 rows, a step of -1 gives 0
  // and a step of 3 from row 8 gives 9.
  const std::size_t current = selected_row().value_or(0);
  const auto last = static_cast<std::int64_t>(rows.size()) - 1;
  const std::int64_t target =
      std::clamp(static_cast<std::int64_t>(current) + step, std::int64_t{0}, last);
  selected = rows[static_cast<std::size_t>(target)].id;
  changed = true;
}

bool MailState::open_message(zelk_document::Document& document, const base::Uuid& id) {
  const MailMessage* message = store_.get(id);
  if (message == nullptr) return false;
  folder = message->folder;
  search_query.clear();
  selected = id;
  previewing.reset();
  // Only an unread message goes through set_read, so opening a read one writes nothing to the
  // document.
  if (!message->read) set_read(document, id, true);
  push_request({AppRequest::ShowDetail{}});
  return true;
}

bool MailState::preview_message(const base::Uuid& id) {
  const MailMessage* message = store_.get(id);
  if (message == nullptr) return false;
  folder = message->folder;
  search_query.clear();
  selected = id;
  // Unlike open_message, the read state is left alone.
  previewing = id;
  push_request({AppRequest::ShowDetail{}});
  changed = true;
  return true;
}

void MailState::select_folder(FolderRole role) {
  folder = role;
  search_query.clear();
  select_first_thread();
  StoredConfig account = current_account();
  if (!account.email.empty()) {
    // A refresh of the new folder is queued only for an account with an e-mail.
    push_request({AppRequest::Engine{EngineCommand::refresh(std::move(account), role)}});
  }
  changed = true;
}

void MailState::reveal_folder(FolderRole role) {
  select_folder(role);
  push_request({AppRequest::ShowList{}});
}

void MailState::toggle_bulk_mode() {
  if (bulk_mode) {
    leave_bulk_mode();
    return;
  }
  bulk_mode = true;
  // Entering bulk mode drops both the search focus and any pending focus request.
  search_focused = false;
  search_focus_requested = false;
  changed = true;
}

void MailState::leave_bulk_mode() {
  bulk_mode = false;
  bulk_selection.clear();
  changed = true;
}

bool MailState::toggle_bulk_selection(const base::Uuid& id) {
  // An unknown id is refused with false and leaves the mode unchanged.
  if (store_.get(id) == nullptr) return false;
  bulk_mode = true;
  if (const auto it = std::ranges::find(bulk_selection, id); it != bulk_selection.end()) {
    bulk_selection.erase(it);
  } else {
    bulk_selection.push_back(id);
  }
  changed = true;
  return true;
}

void MailState::select_all_visible() {
  bulk_mode = true;
  bulk_selection.clear();
  for (const MessageRow& row : list_rows()) {
    // Rows whose message is no longer loaded are skipped.
    if (store_.get(row.id) != nullptr) bulk_selection.push_back(row.id);
  }
  changed = true;
}

std::vector<base::Uuid> MailState::bulk_selected_ids() const {
  std::vector<base::Uuid> out;
  for (const base::Uuid& id : bulk_selection) {
    // Ids removed from the store since they were chosen are dropped; the rest keep their order.
    if (store_.get(id) != nullptr) out.push_back(id);
  }
  return out;
}

}  // namespace mail
