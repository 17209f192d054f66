/*
 * Moves email accounts between the identity store with its secret vault and the in-memory
 * AccountList. Loading reads every email record, takes password-account passwords from the vault
 * and notes which ids came from the store. A persist reloads both, deletes records this list once
 * held but has dropped, writes every entry and its password, saves the vault before the store and
 * then rebuilds stored_ids. A separate pair snapshots a vault entry before a sign-in and puts it
 * back only if tokens have replaced it.
 */
#include "accounts/account_persistence.hpp"

#include <algorithm>
#include <utility>

#include "identity/config_root.hpp"
#include "identity/secret_vault.hpp"

namespace mail {
namespace {

const zelk_identity::AccountTypeId kEmailType = zelk_identity::AccountTypeId::from("email");

// A secret counts as tokens when its text parses as OAuthTokens JSON. An absent secret does not
// count.
bool holds_tokens(const std::optional<zelk_identity::Secret>& secret) {
  return secret && base::json::from_text<OAuthTokens>(secret->text).has_value();
}

std::string record_display_name(const StoredConfig& config) {
  if (!config.display_name.empty()) return config.display_name;
  if (!config.email.empty()) return config.email;
  return "New account";
}

}  // namespace

zelk_identity::AccountRecord new_account_record(std::string id, zelk_identity::AccountTypeId type) {
  zelk_identity::AccountRecord record;
  record.id.text = std::move(id);
  record.type = std::move(type);
  return record;
}

AccountList load_accounts() {
  const auto store = zelk_identity::AccountStore::load();
  const auto vault = zelk_identity::SecretVault::open();
  AccountList accounts;
  for (const zelk_identity::AccountRecord& record : store.list(kEmailType)) {
    auto account = base::json::read<StoredAccount>(record.value);
    // Records that don't parse are skipped and left out of stored_ids, so a later persist doesn't
    // delete them.
    if (!account) continue;
    AccountEntry entry{record.id.text, std::move(account->config), account->collapsed,
                       record.colour};
    if (entry.config.auth == AccountAuth::Password) {
      auto secret = vault.get(entry.id);
      // A token entry stored under the id is not taken as the password.
      if (secret && !holds_tokens(secret)) entry.config.password = std::move(secret->text);
      // A failed vault load marks the id, so a persist keeps its vault entry even though the
      // password here is empty.
      if (vault.load_error()) accounts.unread_passwords.insert(entry.id);
    }
    accounts.stored_ids.insert(entry.id);
    accounts.entries.push_back(std::move(entry));
  }
  // The stored active id moves the index only if it names a loaded entry; otherwise the index
  // stays 0.
  if (auto active = store.active_id(kEmailType)) {
    auto it = std::ranges::find(accounts.entries, active->text, &AccountEntry::id);
    if (it != accounts.entries.end()) {
      accounts.active_index = static_cast<std::size_t>(it - accounts.entries.begin());
    }
  }
  return accounts;
}

std::optional<std::filesystem::path> accounts_root(const SampleDirState& sample_dir) {
  // Sample mode uses its own directory, which may be absent, and then persist_accounts writes
  // nothing.
  if (std::holds_alternative<NormalApplication>(sample_dir)) return zelk_identity::config_root();
  return std::get<SampleMode>(sample_dir).dir;
}

std::expected<void, std::string> persist_accounts(const SampleDirState& sample_dir,
                                                  AccountList& accounts) {
  const auto root = accounts_root(sample_dir);
  if (!root) return {};
  return persist_account_change(accounts, *root);
}

std::expected<void, std::string> persist_active_account(const std::filesystem::path& root,
                                                        const std::string& id) {
  auto store = zelk_identity::AccountStore::load_in(root);
  // Writing over a store that could not be read would erase what it holds.
  if (store.load_error()) return std::unexpected(*store.load_error());
  store.set_active(kEmailType, zelk_identity::AccountId{id});
  return store.save_in(root);
}

std::expected<void, std::string> persist_account_change(AccountList& accounts,
                                                        const std::filesystem::path& root) {
  auto store = zelk_identity::AccountStore::load_in(root);
  auto vault = zelk_identity::SecretVault::open_in(root);
  // Writing over a store or vault that could not be read would erase what it holds.
  if (store.load_error()) return std::unexpected(*store.load_error());
  if (vault.load_error()) return std::unexpected(*vault.load_error());

  const auto listed = [&](std::string_view id) {
    return std::ranges::any_of(accounts.entries, [&](const AccountEntry& e) { return e.id == id; });
  };
  const auto address_in_use = [&](std::string_view email) {
    return std::ranges::any_of(accounts.entries,
                               [&](const AccountEntry& e) { return e.config.email == email; });
  };
  for (const zelk_identity::AccountRecord& record : store.list(kEmailType)) {
    // Only records that this list loaded or saved and has since dropped are deleted; all others
    // stay.
    if (listed(record.id.text) || !accounts.stored_ids.contains(record.id.text)) continue;
    store.remove(record.id);
    const auto account = base::json::read<StoredAccount>(record.value);
    // Password or unreadable records lose the vault entry under their id unless that entry holds
    // tokens.
    if (!account || account->config.auth != AccountAuth::OAuth) {
      if (!holds_tokens(vault.get(record.id.text))) vault.remove(record.id.text);
    } else if (!address_in_use(account->config.email) &&
               holds_tokens(vault.get(account->config.email))) {
      // An OAuth account's tokens are kept under its address: they go with it unless another
      // account still signs in with them.
      vault.remove(account->config.email);
    }
  }

  for (const AccountEntry& entry : accounts.entries) {
    auto record = new_account_record(entry.id, kEmailType);
    record.display_name = record_display_name(entry.config);
    record.value = base::json::write(StoredAccount{entry.config, entry.collapsed});
    record.colour = entry.avatar_seed;
    store.upsert(std::move(record));

    if (entry.config.auth == AccountAuth::OAuth) continue;  // the entry under the id is its tokens
    // An empty password removes the vault entry only if that entry was read and holds no tokens.
    if (!entry.config.password.empty()) {
      vault.put(entry.id, entry.config.password);
    } else if (!accounts.unread_passwords.contains(entry.id) &&
               !holds_tokens(vault.get(entry.id))) {
      vault.remove(entry.id);
    }
  }

  // An index past the end leaves the store's active id as it was.
  if (accounts.active_index < accounts.entries.size()) {
    store.set_active(kEmailType,
                     zelk_identity::AccountId{accounts.entries[accounts.active_index].id});
  }

  // A vault failure returns before the store is written. stored_ids is rebuilt only after both
  // saves succeed, so a failed persist deletes the same records on the next try.
  if (auto saved = vault.try_save(); !saved) return std::unexpected(saved.error());
  if (auto saved = store.save_in(root); !saved) return std::unexpected(saved.error());
  accounts.stored_ids.clear();
  for (const AccountEntry& entry : accounts.entries) accounts.stored_ids.insert(entry.id);
  return {};
}

std::optional<SecretBeforeSignIn> secret_before_sign_in(const SampleDirState& sample_dir,
                                                        std::string address) {
  const auto root = accounts_root(sample_dir);
  if (!root) return std::nullopt;
  const auto vault = zelk_identity::SecretVault::open_in(*root);
  if (vault.load_error()) return std::nullopt;
  auto secret = vault.get(address);
  // An address already holding tokens gives no snapshot, so there is nothing to restore.
  if (holds_tokens(secret)) return std::nullopt;
  return SecretBeforeSignIn{std::move(address),
                            secret ? std::optional(std::move(secret->text)) : std::nullopt};
}

std::expected<void, std::string> restore_secret_before_sign_in(const SampleDirState& sample_dir,
                                                               const SecretBeforeSignIn& before) {
  const auto root = accounts_root(sample_dir);
  if (!root) return {};
  auto vault = zelk_identity::SecretVault::open_in(*root);
  if (vault.load_error()) return std::unexpected(*vault.load_error());
  // Anything but tokens was written by someone else since, and stays.
  if (!holds_tokens(vault.get(before.address))) return {};
  // The earlier text is put back, and an address that held nothing before is cleared.
  if (before.text) {
    vault.put(before.address, *before.text);
  } else {
    vault.remove(before.address);
  }
  return vault.try_save();
}

}  // namespace mail
