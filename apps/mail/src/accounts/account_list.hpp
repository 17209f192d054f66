#pragma once
// The configured mail accounts in memory, with the index of the current one. Held by the shared
// mail state on the UI thread; written back to the identity store by account_persistence.hpp.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stored_formats/stored_formats.hpp"

namespace mail {

struct AccountEntry {
  std::string id;       // the e-mail address, or "account-" and a UUID when there is none
  StoredConfig config;  // with the password from the vault
  bool collapsed = false;
  std::uint8_t avatar_seed = 0;  // the store record's colour byte, carried unchanged

  // A new entry for the settings: keyed by their e-mail address, else by a fresh
  // "account-<uuid>"; expanded, seed 0.
  static AccountEntry make(StoredConfig config);

  bool operator==(const AccountEntry&) const = default;
};

struct AccountList {
  std::vector<AccountEntry> entries;
  // The current account. May lie past the end; read it through active().
  std::size_t active_index = 0;
  // Ids whose records this list loaded from or saved to the store. A persist deletes only these
  // when they leave the list, so records the loader skipped (unreadable, or added elsewhere)
  // survive with their passwords.
  std::set<std::string, std::less<>> stored_ids;
  // Ids of password accounts whose password could not be read because the vault failed to open;
  // a persist never removes their vault entry.
  std::set<std::string, std::less<>> unread_passwords;

  // None for an empty list, else the entry at active_index clamped to the last one.
  const AccountEntry* active() const;
  AccountEntry* active();

  // Removes every entry with this id. The same account stays current when it remains;
  // otherwise the index keeps pointing where it did, clamped to the last entry.
  void remove(std::string_view id);
  // Replaces the entry with the same id in place, or appends it; it becomes the current account.
  void upsert(AccountEntry entry);
};

// A copy of the current account's settings with the password, or a new account's defaults.
StoredConfig current_account_config(const AccountList& accounts);

}  // namespace mail
