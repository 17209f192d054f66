#include <algorithm>

#include "records/subject.hpp"
#include "records/text_trim.hpp"
#include "state/mail_state.hpp"

namespace mail {

std::vector<MailThread> MailState::thread_view() const {
  return store_.threads(folder);
}

std::vector<MessageRow> MailState::visible_rows() const {
  std::vector<MessageRow> rows;
  if (!trim_text(search_query).empty()) {
    for (const MailMessage* message : store_.search(search_query, SearchFolder::any_but_trash(),
                                                    kSearchScanLimit, kSearchResultLimit)) {
      rows.push_back({message->id, 1});
    }
    return rows;
  }
  for (const MailThread& thread : thread_view()) {
    if (!thread.ids.empty()) rows.push_back({thread.ids.back(), thread.ids.size()});
  }
  return rows;
}

std::vector<const MailMessage*> MailState::selected_conversation() const {
  std::vector<const MailMessage*> out;
  const MailMessage* chosen = selected ? store_.get(*selected) : nullptr;
  if (chosen == nullptr) return out;
  const std::string subject = thread_subject(*chosen);
  for (const base::Uuid& id : store_.order()) {
    const MailMessage* message = store_.get(id);
    if (message != nullptr && message->folder == chosen->folder &&
        thread_subject(*message) == subject) {
      out.push_back(message);
    }
  }
  std::ranges::stable_sort(out, std::ranges::less{}, &MailMessage::date);
  return out;
}

void MailState::select_first_thread() {
  const std::vector<MailThread> threads = thread_view();
  if (threads.empty() || threads.front().ids.empty()) {
    selected.reset();
  } else {
    selected = threads.front().ids.back();
  }
  changed = true;
}

void MailState::move_selection(std::int32_t step) {
  const std::vector<MessageRow> rows = visible_rows();
  if (rows.empty()) return;
  std::size_t current = 0;
  if (selected) {
    const auto exact = std::ranges::find(rows, *selected, &MessageRow::id);
    if (exact != rows.end()) {
      current = static_cast<std::size_t>(exact - rows.begin());
    } else if (const MailMessage* chosen = store_.get(*selected)) {
      // A selected message that is not a row's own (an older member of a conversation) moves
      // from its conversation's row.
      const std::string subject = thread_subject(*chosen);
      const auto same = std::ranges::find_if(rows, [&](const MessageRow& row) {
        const MailMessage* message = store_.get(row.id);
        return message != nullptr && thread_subject(*message) == subject;
      });
      if (same != rows.end()) current = static_cast<std::size_t>(same - rows.begin());
    }
  }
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
    push_request({AppRequest::Engine{EngineCommand::refresh(std::move(account), role)}});
  }
  changed = true;
}

void MailState::reveal_folder(FolderRole role) {
  select_folder(role);
  push_request({AppRequest::ShowList{}});
}

bool MailState::toggle_bulk_selection(const base::Uuid& id) {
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
  for (const MessageRow& row : visible_rows()) {
    if (store_.get(row.id) != nullptr) bulk_selection.push_back(row.id);
  }
  changed = true;
}

std::vector<base::Uuid> MailState::bulk_selected_ids() const {
  std::vector<base::Uuid> out;
  for (const base::Uuid& id : bulk_selection) {
    if (store_.get(id) != nullptr) out.push_back(id);
  }
  return out;
}

}  // namespace mail
