#include "state/conversation_index.hpp"

#include <algorithm>
#include <unordered_set>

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
  for (const base::Uuid& id : store.order()) add(*store.get(id));
  revision_ = store.revision();
}

void ConversationIndex::forget(const base::Uuid& id) {
  const auto it = key_of_.find(id);
  if (it == key_of_.end()) return;
  const auto group = groups_.find(it->second);
  std::erase(group->second, id);
  if (group->second.empty()) groups_.erase(group);
  key_of_.erase(it);
}

void ConversationIndex::add(const MailMessage& message) {
  std::string key = group_key(message);
  groups_[key].push_back(message.id);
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
      continue;  // a flag change keeps its place in its group
    }
    forget(id);
    if (message != nullptr) add(*message);
  }
  revision_ = store.revision();
}

std::vector<const MailMessage*> ConversationIndex::members_like(const MailStore& store,
                                                                const MailMessage& message) {
  catch_up(store);
  std::vector<const MailMessage*> out;
  const auto group = groups_.find(group_key(message));
  if (group == groups_.end()) return out;
  out.reserve(group->second.size());
  for (const base::Uuid& id : group->second) out.push_back(store.get(id));
  std::ranges::stable_sort(out, std::ranges::less{}, &MailMessage::date);
  const auto tied = std::ranges::adjacent_find(
      out, [](const MailMessage* a, const MailMessage* b) { return a->date == b->date; });
  if (tied == out.end()) return out;
  // Members that joined after the last rebuild may sit out of the store's order; equal dates
  // are put back into it.
  std::unordered_map<base::Uuid, std::size_t> position;
  std::unordered_set<base::Uuid> wanted;
  for (const MailMessage* m : out) wanted.insert(m->id);
  for (std::size_t i = 0; i < store.order().size() && position.size() < wanted.size(); ++i) {
    if (wanted.contains(store.order()[i])) position.emplace(store.order()[i], i);
  }
  std::ranges::sort(out, [&](const MailMessage* a, const MailMessage* b) {
    if (a->date != b->date) return a->date < b->date;
    return position.at(a->id) < position.at(b->id);
  });
  return out;
}

}  // namespace mail
