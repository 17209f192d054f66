#include "state/conversation_index.hpp"

#include <algorithm>

#include "records/subject.hpp"

namespace mail {
namespace {

std::string group_key(const MailMessage& message) {
  std::string key(1, static_cast<char>(message.folder));
  key += thread_subject(message);
  return key;
}

}  // namespace

void ConversationIndex::rebuild(const MailStore& store) {
  key_of_.clear();
  groups_.clear();
  key_of_.reserve(store.size());
  for (const base::Uuid& id : store.order()) add(*store.get(id), true);
  revision_ = store.revision();
}

void ConversationIndex::forget(const base::Uuid& id) {
  const auto it = key_of_.find(id);
  if (it == key_of_.end()) return;
  const auto group = groups_.find(it->second);
  std::erase(group->second.ids, id);
  if (group->second.ids.empty()) groups_.erase(group);
  key_of_.erase(it);
}

void ConversationIndex::add(const MailMessage& message, bool last_loaded) {
  std::string key = group_key(message);
  Group& group = groups_[key];
  group.in_store_order = group.in_store_order && last_loaded;
  group.ids.push_back(message.id);
  key_of_.insert_or_assign(message.id, std::move(key));
}

void ConversationIndex::catch_up(const MailStore& store) {
  if (revision_ == store.revision()) return;
  const auto changed = revision_ ? store.changed_since(*revision_) : std::nullopt;
  // Past a quarter of the store, one pass over it is cheaper than moving messages one by one.
  if (!changed || changed->size() > store.size() / 4 + 16) {
    rebuild(store);
    return;
  }
  for (const base::Uuid& id : *changed) {
    const MailMessage* message = store.get(id);
    const auto known = key_of_.find(id);
    if (message != nullptr && known != key_of_.end() && known->second == group_key(*message)) {
      // A flag change keeps its place; a removal and a reinsertion since the last catch-up look
      // the same here and may have moved it in the store's order.
      groups_.at(known->second).in_store_order = false;
      continue;
    }
    forget(id);
    if (message != nullptr) add(*message, store.order().back() == id);
  }
  revision_ = store.revision();
}

std::vector<const MailMessage*> ConversationIndex::members_like(const MailStore& store,
                                                                const MailMessage& message) {
  catch_up(store);
  std::vector<const MailMessage*> out;
  const auto found = groups_.find(group_key(message));
  if (found == groups_.end()) return out;
  Group& group = found->second;
  out.reserve(group.ids.size());
  for (const base::Uuid& id : group.ids) out.push_back(store.get(id));
  std::ranges::stable_sort(out, std::ranges::less{}, &MailMessage::date);
  const auto tied = std::ranges::adjacent_find(
      out, [](const MailMessage* a, const MailMessage* b) { return a->date == b->date; });
  if (tied == out.end() || group.in_store_order) return out;
  // Members that joined since the last rebuild may sit out of the store's order, which equal
  // dates keep: the group is put back into it once, until the next such join.
  std::ranges::sort(group.ids, std::ranges::less{},
                    [&](const base::Uuid& id) { return *store.place(id); });
  group.in_store_order = true;
  out.clear();
  for (const base::Uuid& id : group.ids) out.push_back(store.get(id));
  std::ranges::stable_sort(out, std::ranges::less{}, &MailMessage::date);
  return out;
}

}  // namespace mail
