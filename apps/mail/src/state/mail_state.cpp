/*
 * Holds the current account's store beside one FolderConversations per folder role, and turns
 * local changes into engine requests. Switching the active account replaces the store, the
 * conversations, the folder loads and the selection together. Each queue_* method sends nothing
 * when the current account has no email address.
 */
#include "state/mail_state.hpp"

#include "records/clock.hpp"

namespace mail {
namespace {

// One placed_in_every_folder pass feeds every folder. Each role's view is moved out by the role's
// index, so no folder is placed twice.
std::vector<FolderConversations> every_folder_conversations(const MailStore& store) {
  MailStore::PlacedViews views = store.placed_in_every_folder();
  std::vector<FolderConversations> all;
  all.reserve(kAllFolderRoles.size());
  for (const FolderRole role : kAllFolderRoles) {
    all.emplace_back(store, role, std::move(views[static_cast<std::size_t>(role)]));
  }
  return all;
}

}  // namespace

MailState::MailState(AccountList accounts, ImageStoreHandle image_store)
    : MailState(accounts, MailStore(current_account_config(accounts)), std::move(image_store)) {}

// conversations_of_ reads store_ after it is moved in, which relies on store_ being declared
// before it.
MailState::MailState(AccountList accounts, MailStore store, ImageStoreHandle image_store)
    : images(std::move(image_store)),
      now_minutes(unix_minutes()),
      store_(std::move(store)),
      accounts_(std::move(accounts)),
      conversations_of_(every_folder_conversations(store_)) {}

std::optional<std::string> MailState::active_account_id() const {
  const AccountEntry* active = accounts_.active();
  if (active == nullptr) return std::nullopt;
  return active->id;
}

void MailState::after_accounts_changed(const std::optional<std::string>& before) {
  changed = true;
  // An unchanged active account only marks the state changed and keeps its mail and selection.
  if (active_account_id() == before) return;
  // The store holds one account's mail; keeping it would mix two mailboxes in the list and send
  // moves and purges of old messages to the new account's server.
  store_ = MailStore(current_account_config(accounts_));
  // Regrouped right away, since the old conversations were grouped from the replaced store.
  conversations_of_ = every_folder_conversations(store_);
  folder_loads = FolderLoads();
  selected.reset();
  previewing.reset();
  bulk_selection.clear();
}

bool MailState::set_active_account(std::size_t index) {
  // An index out of range changes nothing and reports false.
  if (index >= accounts_.entries.size()) return false;
  change_accounts([index](AccountList& accounts) { accounts.active_index = index; });
  return true;
}

void MailState::toggle_account_collapsed(std::size_t index) {
  if (index < accounts_.entries.size()) {
    accounts_.entries[index].collapsed = !accounts_.entries[index].collapsed;
  }
  changed = true;
}

void MailState::push_request(AppRequest request) {
  requests.push_back(std::move(request));
  changed = true;
}

void MailState::queue_flag_sync(const base::Uuid& id) {
  StoredConfig account = current_account();
  if (account.email.empty()) return;
  const MailMessage* message = store_.get(id);
  // A message no longer in the store sends no flag sync.
  if (message == nullptr) return;
  push_request({AppRequest::Engine{EngineCommand::set_flags(std::move(account), *message)}});
}

void MailState::queue_move_sync(MailMessage before, FolderRole target) {
  StoredConfig account = current_account();
  if (account.email.empty()) return;
  push_request(
      {AppRequest::Engine{EngineCommand::move_to(std::move(account), std::move(before), target)}});
}

void MailState::queue_purge_sync(MailMessage before) {
  StoredConfig account = current_account();
  if (account.email.empty()) return;
  push_request({AppRequest::Engine{EngineCommand::purge(std::move(account), std::move(before))}});
}

}  // namespace mail
