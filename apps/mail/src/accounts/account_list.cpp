/*
 * Looks up, removes and inserts accounts while keeping active_index on the same account where it
 * can, clamping it when it is read.
 */
#include "accounts/account_list.hpp"

#include <algorithm>
#include <utility>

#include "base/uuid.hpp"

namespace mail {

AccountEntry AccountEntry::make(StoredConfig config) {
  AccountEntry entry;
  entry.id = config.email.empty() ? "account-" + base::Uuid::new_v4().to_string() : config.email;
  entry.config = std::move(config);
  return entry;
}

const AccountEntry* AccountList::active() const {
  if (entries.empty()) return nullptr;
  // An index left past the end by earlier edits still yields the last entry.
  return &entries[std::min(active_index, entries.size() - 1)];
}

AccountEntry* AccountList::active() {
  return const_cast<AccountEntry*>(std::as_const(*this).active());
}

void AccountList::remove(std::string_view id) {
  std::size_t removed_before = 0;
  // Counts the removed entries before the current one so the index shifts back by that many. With
  // [a,b,a,c] at index 3, removing a gives 2, so [b,c] at index 1, still c.
  for (std::size_t i = 0; i < entries.size() && i < active_index; ++i) {
    removed_before += entries[i].id == id;
  }
  std::erase_if(entries, [&](const AccountEntry& e) { return e.id == id; });
  active_index -= removed_before;
  if (!entries.empty() && active_index >= entries.size()) active_index = entries.size() - 1;
}

void AccountList::upsert(AccountEntry entry) {
  auto it = std::ranges::find(entries, entry.id, &AccountEntry::id);
  if (it != entries.end()) {
    *it = std::move(entry);
  } else {
    entries.push_back(std::move(entry));
    it = entries.end() - 1;
  }
  active_index = static_cast<std::size_t>(it - entries.begin());
}

StoredConfig current_account_config(const AccountList& accounts) {
  const AccountEntry* entry = accounts.active();
  return entry ? entry->config : StoredConfig{};
}

}  // namespace mail
