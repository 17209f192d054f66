#include "state/store.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace mail {
namespace {

// Shared by every store of the process so that no two revisions are ever equal.
std::atomic<std::uint64_t> g_store_revision{1};

std::uint64_t next_revision() {
  return g_store_revision.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool SearchFolder::admits(const MailMessage& message) const {
  return role_ ? message.folder == *role_ : message.folder != FolderRole::Trash;
}

bool in_folder_view(const MailMessage& message, FolderRole role) {
  if (role == FolderRole::Starred) return message.starred && message.folder != FolderRole::Trash;
  return message.folder == role;
}

MailStore::MailStore(StoredConfig account)
    : account_(std::move(account)), revision_(next_revision()) {}

void MailStore::bump() {
  revision_ = next_revision();
}

const MailMessage* MailStore::get(const base::Uuid& id) const {
  auto it = messages_.find(id);
  return it == messages_.end() ? nullptr : &it->second;
}

MailMessage* MailStore::find(const base::Uuid& id) {
  auto it = messages_.find(id);
  return it == messages_.end() ? nullptr : &it->second;
}

void MailStore::upsert(MailMessage message) {
  const base::Uuid id = message.id;
  auto [it, inserted] = messages_.insert_or_assign(id, std::move(message));
  if (inserted) order_.push_back(id);
  bump();
}

void MailStore::remove(const base::Uuid& id) {
  if (messages_.erase(id) == 0) return;
  std::erase(order_, id);
  bump();
}

void MailStore::reinsert(MailMessage message, std::size_t position) {
  const base::Uuid id = message.id;
  auto [it, inserted] = messages_.insert_or_assign(id, std::move(message));
  if (inserted) {
    const auto at = order_.begin() + static_cast<std::ptrdiff_t>(std::min(position, order_.size()));
    order_.insert(at, id);
  }
  bump();
}

void MailStore::delete_message(const base::Uuid& id) {
  const MailMessage* message = get(id);
  if (message == nullptr) return;
  if (message->folder == FolderRole::Trash) {
    remove(id);
  } else {
    set_folder(id, FolderRole::Trash);
  }
}

void MailStore::set_folder(const base::Uuid& id, FolderRole role) {
  MailMessage* message = find(id);
  if (message == nullptr || message->folder == role) return;
  message->folder = role;
  bump();
}

void MailStore::set_read(const base::Uuid& id, bool read) {
  MailMessage* message = find(id);
  if (message == nullptr || message->read == read) return;
  message->read = read;
  bump();
}

bool MailStore::toggle_starred(const base::Uuid& id) {
  MailMessage* message = find(id);
  if (message == nullptr) return false;
  message->starred = !message->starred;
  bump();
  return message->starred;
}

std::vector<const MailMessage*> MailStore::messages_in_folder(FolderRole role) const {
  std::vector<const MailMessage*> out;
  for (const base::Uuid& id : order_) {
    const MailMessage* message = get(id);
    if (message != nullptr && in_folder_view(*message, role)) out.push_back(message);
  }
  std::ranges::stable_sort(out, std::ranges::greater{}, &MailMessage::date);
  return out;
}

std::size_t MailStore::unread_count(FolderRole role) const {
  std::size_t count = 0;
  for (const auto& [id, message] : messages_)
    count += in_folder_view(message, role) && !message.read;
  return count;
}

std::size_t MailStore::message_count(FolderRole role) const {
  std::size_t count = 0;
  for (const auto& [id, message] : messages_) count += in_folder_view(message, role);
  return count;
}

}  // namespace mail
