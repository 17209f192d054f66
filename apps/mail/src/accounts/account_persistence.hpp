#pragma once
// Loading the account list from the identity store at start, and writing it back after every
// change. UI thread only; store and vault are opened afresh on each call and closed at its end.
//
// Vault layout: a password under the account id, OAuth tokens (JSON text) under the e-mail
// address. The id usually is the e-mail address, so for an OAuth account the entry under its id
// is its tokens: those are never read as a password nor put or removed here.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "accounts/account_list.hpp"
#include "identity/account_store.hpp"

namespace mail {

// The application's sample-mode state decides where account changes go: the normal
// application writes under the configuration root; a launch scene writes into its temporary
// directory, or nowhere when it has none.
struct NormalApplication {};
struct SampleMode {
  std::optional<std::filesystem::path> dir;
};
using SampleDirState = std::variant<NormalApplication, SampleMode>;

// The "email" accounts of the store under the configuration root, with their passwords and the
// active index. Never fails: unreadable records are skipped (and kept in the store).
AccountList load_accounts();

// Writes the list where `sample_dir` says; no configuration root, or a scene without a
// directory, writes nothing and succeeds.
std::expected<void, std::string> persist_accounts(const SampleDirState& sample_dir,
                                                  AccountList& accounts);

// The folder account changes go to for `sample_dir`: the configuration root, a scene's
// directory, or none.
std::optional<std::filesystem::path> accounts_root(const SampleDirState& sample_dir);

// Records `id` as the active e-mail account in the store under `root`, on top of what the file
// holds now; every record stays as it is. Safe on any thread.
std::expected<void, std::string> persist_active_account(const std::filesystem::path& root,
                                                        const std::string& id);

// Writes the list under `root`: records, passwords and the active choice. On failure the store
// file is left as it was and the text says why; the list in memory keeps its change either way.
std::expected<void, std::string> persist_account_change(AccountList& accounts,
                                                        const std::filesystem::path& root);

// What a sign-in for `address` is about to write its tokens over: the text kept under it (a
// password), or none when nothing is. No value when there is nothing to put back: tokens are
// there already, the vault cannot be read, or there is no folder to write to.
struct SecretBeforeSignIn {
  std::string address;
  std::optional<std::string> text;
};
std::optional<SecretBeforeSignIn> secret_before_sign_in(const SampleDirState& sample_dir,
                                                        std::string address);

// Puts back what a sign-in wrote its tokens over, when tokens are what the address holds now.
std::expected<void, std::string> restore_secret_before_sign_in(const SampleDirState& sample_dir,
                                                               const SecretBeforeSignIn& before);

// A fresh store record for the id and type: empty display name, no detail, null value, flag
// byte 1, colour 0.
zelk_identity::AccountRecord new_account_record(std::string id, zelk_identity::AccountTypeId type);

}  // namespace mail
