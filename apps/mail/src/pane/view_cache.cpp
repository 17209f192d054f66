/*
 * Memoizes three views of a MailState that a pane reads every frame. Rows are rebuilt only when
 * the ViewKey (store revision, folder, search query) differs from the last one. Unread and message
 * counts for all seven roles are refreshed together, once per store revision, by whichever count
 * is asked for first. The conversation is kept as ids keyed by revision and selection, and resolve
 * turns ids back into messages on each call.
 */
#include "pane/view_cache.hpp"

namespace mail::pane {

const std::vector<MessageRow>& ViewCache::rows(const MailState& s) {
  ViewKey key = key_of(s);
  // An empty rows_key_ never equals a key, so the first call always builds the rows.
  if (rows_key_ != key) {
    rows_ = s.visible_rows();
    rows_key_ = std::move(key);
  }
  return rows_;
}

void ViewCache::refresh_counts(const MailState& s) {
  const std::uint64_t revision = s.store().revision();
  if (counts_revision_ == revision) return;
  for (const FolderRole role : kAllFolderRoles) {
    const auto i = static_cast<std::size_t>(role);
    unread_[i] = s.store().unread_count(role);
    counts_[i] = s.store().message_count(role);
  }
  counts_revision_ = revision;
}

std::size_t ViewCache::unread_count(const MailState& s, FolderRole role) {
  refresh_counts(s);
  return unread_[static_cast<std::size_t>(role)];
}

std::size_t ViewCache::message_count(const MailState& s, FolderRole role) {
  refresh_counts(s);
  return counts_[static_cast<std::size_t>(role)];
}

const std::vector<base::Uuid>& ViewCache::conversation(const MailState& s) {
  auto key = std::make_pair(s.store().revision(), s.selected);
  if (conversation_key_ != key) {
    conversation_.clear();
    for (const MailMessage* m : s.selected_conversation()) conversation_.push_back(m->id);
    conversation_key_ = std::move(key);
  }
  return conversation_;
}

std::vector<const MailMessage*> ViewCache::resolve(const MailState& s,
                                                   const std::vector<base::Uuid>& ids) {
  std::vector<const MailMessage*> out;
  out.reserve(ids.size());
  for (const base::Uuid& id : ids) {
    if (const MailMessage* m = s.store().get(id)) out.push_back(m);
  }
  return out;
}

}  // namespace mail::pane
