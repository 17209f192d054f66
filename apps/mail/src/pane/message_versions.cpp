/*
 * Keeps, for each message, the store revision since which it has stayed unchanged; entries the
 * store's change log names are dropped, and all of them are dropped when the log cannot answer.
 */
#include "pane/message_versions.hpp"

namespace mail::pane {

void MessageVersions::catch_up(const MailStore& store) {
  if (seen_ == store.revision()) return;
  const auto changed = seen_ ? store.changed_since(*seen_) : std::nullopt;
  if (changed) {
    for (const base::Uuid& id : *changed) versions_.erase(id);
  } else {
    versions_.clear();
  }
  seen_ = store.revision();
}

std::uint64_t MessageVersions::of(const MailStore& store, const base::Uuid& id) {
  catch_up(store);
  if (versions_.size() >= kMaxEntries) versions_.clear();
  return versions_.try_emplace(id, store.revision()).first->second;
}

}  // namespace mail::pane
