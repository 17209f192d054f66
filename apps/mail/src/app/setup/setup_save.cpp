// Signing in, verifying, saving and removing: the sheet's steps that reach the engine, the
// verification worker and the identity store.
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "app/setup/setup_sheet.hpp"
#include "base/unicode.hpp"
#include "validate/field_checks.hpp"

namespace mail::app {
namespace {

std::string_view provider_name(oauth::MailProvider provider) {
  return provider == oauth::MailProvider::Google ? "Google" : "Microsoft";
}

// Accounts are kept under their address: an added one, or one edited to the address of another,
// with an address already set up would silently take the other's place, settings and password.
std::optional<std::string> address_taken(const SetupTarget& mode, std::string_view address,
                                         const MailState& state) {
  if (address.empty()) return std::nullopt;
  const auto* edit = std::get_if<EditAccount>(&mode);
  const auto& entries = state.accounts().entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].id != address || (edit != nullptr && edit->index == i)) continue;
    return fmt::format("{} is already set up; change it with the gear beside it", address);
  }
  return std::nullopt;
}

// Picks the sign-in writes kept for one address.
auto for_address(std::string_view address) {
  return [address](const auto& write) { return write.before.address == address; };
}

}  // namespace

std::string SetupSheet::oauth_button_label() const {
  const std::string provider = oauth_provider_ ? std::string(provider_name(*oauth_provider_))
                                               : catalog_.t("mail-setup-oauth-provider-fallback");
  return catalog_.t_args("mail-setup-oauth-sign-in", {{"provider", provider}});
}

void SetupSheet::start_oauth_sign_in() {
  const std::string address(base::unicode::trim(field_text(field_index(SetupField::Email))));
  needs_relayout_ = true;
  if (!oauth_provider_) {
    set_status_line("Enter a Gmail or Outlook address to sign in");
    return;
  }
  if (address.empty()) {
    set_status_line("Enter your email address first");
    return;
  }
  const std::string_view name = provider_name(*oauth_provider_);
  if (!oauth::provider_client_id(*oauth_provider_)) {
    set_status(fmt::format(
        "{} sign-in isn’t available here yet. Choose Password to continue with an app password.",
        name));
    return;
  }
  if (!services_.has_engine) {
    set_status_line(StatusLine::warning("Sign-in isn't available in this mode"));
    return;
  }
  // The tokens are kept under the address, where the account already set up for it keeps its
  // password.
  if (auto taken = services_.state.read(
          [&](const MailState& s) { return address_taken(mode_, address, s); })) {
    set_status(std::move(*taken));
    return;
  }
  // Read before the sign-in can write its tokens over it.
  std::optional<SecretBeforeSignIn> before;
  if (std::ranges::none_of(sign_in_writes_, for_address(address)) &&
      std::ranges::none_of(abandoned_sign_ins_, for_address(address))) {
    before = secret_before_sign_in(services_.sample_dir, address);
  }
  // A command that was not sent leaves the application's own reason on the status line.
  const std::optional<base::Uuid> request = services_.send_engine_command(
      EngineCommand::oauth_sign_in(address, address, *oauth_provider_));
  if (!request) return;
  sign_in_request_ = *request;
  remember_sign_in(address, *request, std::move(before));
  status_.reset();
  set_status_line(StatusLine::progress(fmt::format("Opening {} sign-in in your browser…", name)));
}

void SetupSheet::remember_sign_in(const std::string& address, const base::Uuid& request,
                                  std::optional<SecretBeforeSignIn> before) {
  auto it = std::ranges::find_if(sign_in_writes_, for_address(address));
  // A sign-in of an earlier opening still running for the address now ends as this one does.
  if (auto abandoned = std::ranges::find_if(abandoned_sign_ins_, for_address(address));
      abandoned != abandoned_sign_ins_.end()) {
    if (it == sign_in_writes_.end()) {
      sign_in_writes_.push_back(std::move(*abandoned));
      it = std::prev(sign_in_writes_.end());
    } else {
      it->running.insert(it->running.end(), abandoned->running.begin(), abandoned->running.end());
    }
    abandoned_sign_ins_.erase(abandoned);
  }
  if (it != sign_in_writes_.end()) {
    it->running.push_back(request);
  } else if (before) {
    sign_in_writes_.push_back(SignInWrite{std::move(*before), {request}});
  }
}

void SetupSheet::restore_before_sign_in(const SecretBeforeSignIn& before) {
  if (auto restored = restore_secret_before_sign_in(services_.sample_dir, before); !restored) {
    set_status_line(StatusLine::failure(
        fmt::format("Couldn’t undo the sign-in for {}: {}", before.address, restored.error())));
  }
}

SetupSheet::~SetupSheet() {
  // Sign-ins of openings closed earlier may have written tokens whose answer never came.
  for (const SignInWrite& write : abandoned_sign_ins_) restore_before_sign_in(write.before);
  undo_sign_ins();
}

void SetupSheet::undo_sign_ins() {
  for (SignInWrite& write : sign_in_writes_) {
    restore_before_sign_in(write.before);
    if (!write.running.empty()) abandoned_sign_ins_.push_back(std::move(write));
  }
  sign_in_writes_.clear();
}

void SetupSheet::sign_in_ended(const base::Uuid& request, std::optional<std::string> failure) {
  for (SignInWrite& write : sign_in_writes_) std::erase(write.running, request);
  std::erase_if(abandoned_sign_ins_, [&](SignInWrite& write) {
    if (std::erase(write.running, request) > 0 && !failure) restore_before_sign_in(write.before);
    return write.running.empty();
  });
  if (!open_ || sign_in_request_ != request) return;
  sign_in_request_.reset();
  if (failure) set_status(fmt::format("Sign-in failed: {}", *failure));
}

void SetupSheet::save_and_verify_account() {
  if (verification_) return;
  rediscover_provider();
  if (discovery_) return;
  const StoredConfig settings = config();
  const std::vector<validate::FieldIssue> issues = validate::validate_account_fields(settings);
  if (!issues.empty()) {
    save_account(settings, validate::ValidationOutcome::invalid(issues.front().message));
    return;
  }
  if (auto taken = services_.state.read(
          [&](const MailState& s) { return address_taken(mode_, settings.email, s); })) {
    save_account(settings, validate::ValidationOutcome::invalid(std::move(*taken)));
    return;
  }
  auto task = validate::start_verification(settings, mode_, services_.verification);
  if (!task) {
    set_status(task.error());
    return;
  }
  verification_ = std::move(*task);
  status_.reset();
  needs_relayout_ = true;
}

void SetupSheet::take_verification_result() {
  if (!verification_) return;
  std::optional<validate::ValidationOutcome> outcome;
  const base::TryRecv state = verification_->outcome.try_recv(outcome);
  if (state == base::TryRecv::empty) return;
  if (state == base::TryRecv::disconnected || !outcome) {
    outcome = validate::ValidationOutcome::failed("Account verification ended without a result");
  }
  const validate::VerificationTask task = std::move(*verification_);
  verification_.reset();
  if (!open_) return;
  if (task.target == mode_ && config() == task.config) {
    save_account(task.config, *outcome);
    return;
  }
  set_status("Account settings changed; verify them again before saving");
}

void SetupSheet::send_connect_and_refresh(const StoredConfig& settings) {
  services_.send_engine_command(EngineCommand::connect(settings));
  services_.send_engine_command(EngineCommand::refresh(settings, FolderRole::Inbox));
}

void SetupSheet::save_account(const StoredConfig& settings,
                              const validate::ValidationOutcome& outcome) {
  if (outcome.kind != validate::ValidationOutcome::Kind::Ok) {
    set_status(outcome.message);
    set_status_line(StatusLine::failure(outcome.message));
    return;
  }
  if (auto taken = services_.state.read(
          [&](const MailState& s) { return address_taken(mode_, settings.email, s); })) {
    set_status(*taken);
    set_status_line(StatusLine::failure(*taken));
    return;
  }
  status_.reset();
  const auto* edit = std::get_if<EditAccount>(&mode_);
  std::expected<void, std::string> persisted;
  std::optional<std::string> active_id;
  services_.state.write([&](MailState& s) {
    s.change_accounts([&](AccountList& accounts) {
      const bool existing = edit != nullptr && edit->index < accounts.entries.size();
      AccountEntry entry = existing ? accounts.entries[edit->index] : AccountEntry::make(settings);
      entry.config = settings;
      if (!settings.email.empty()) entry.id = settings.email;
      if (existing) {
        // An edited address renames the account in place: the old id leaves the list, so the
        // next write drops its record and keeps the password under the new id only.
        std::size_t index = edit->index;
        for (std::size_t i = accounts.entries.size(); i-- > 0;) {
          if (i != index && accounts.entries[i].id == entry.id) {
            accounts.entries.erase(accounts.entries.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < index) --index;
          }
        }
        accounts.entries[index] = std::move(entry);
        accounts.active_index = index;
      } else {
        accounts.upsert(std::move(entry));
      }
      persisted = persist_accounts(services_.sample_dir, accounts);
    });
    if (const AccountEntry* active = s.accounts().active()) active_id = active->id;
    s.changed = true;
  });
  if (!persisted) {
    const std::string text = fmt::format("Couldn’t save account: {}", persisted.error());
    set_status(text);
    set_status_line(StatusLine::failure(text));
    return;
  }
  set_status_line("Account saved");
  const std::string saved_address(base::unicode::trim(settings.email));
  if (settings.auth == AccountAuth::OAuth) {
    // The saved account's tokens are kept; any other address signed in from the sheet goes back.
    std::erase_if(sign_in_writes_, for_address(saved_address));
    std::erase_if(abandoned_sign_ins_, for_address(saved_address));
  } else if (auto saved = secret_before_sign_in(services_.sample_dir, saved_address)) {
    // Saved with a password: a sign-in still running for the address puts back this password
    // when its late tokens come, not the one it first wrote over.
    for (auto* writes : {&sign_in_writes_, &abandoned_sign_ins_}) {
      for (SignInWrite& write : *writes) {
        if (for_address(saved_address)(write)) write.before = *saved;
      }
    }
  }
  if (services_.accounts_saved) services_.accounts_saved(active_id);
  send_connect_and_refresh(settings);
  close();
}

void SetupSheet::remove_account() {
  const auto* edit = std::get_if<EditAccount>(&mode_);
  if (edit == nullptr) return;
  // Put back first, so that a password a sign-in wrote over goes with the account.
  undo_sign_ins();
  bool was_current = false;
  std::string removed_address;
  std::optional<AccountList> remaining =
      services_.state.read([&](const MailState& s) -> std::optional<AccountList> {
        if (edit->index >= s.accounts().entries.size()) return std::nullopt;
        const AccountEntry& removed = s.accounts().entries[edit->index];
        was_current = s.accounts().active() == &removed;
        removed_address = base::unicode::trim(removed.config.email);
        AccountList copy = s.accounts();
        copy.remove(removed.id);
        return copy;
      });
  if (!remaining) return;
  if (auto persisted = persist_accounts(services_.sample_dir, *remaining); !persisted) {
    const std::string text = fmt::format("Couldn’t remove account: {}", persisted.error());
    set_status(text);
    set_status_line(StatusLine::failure(text));
    return;
  }
  // Tokens a sign-in still running brings for the removed address go when they come: the
  // password it wrote them over went with the account and is not put back.
  for (SignInWrite& write : abandoned_sign_ins_) {
    if (write.before.address == removed_address) write.before.text.reset();
  }
  std::optional<std::string> active_id;
  std::optional<StoredConfig> current;
  services_.state.write([&](MailState& s) {
    s.change_accounts([&](AccountList& accounts) { accounts = std::move(*remaining); });
    if (const AccountEntry* active = s.accounts().active()) {
      active_id = active->id;
      current = active->config;
    }
    s.status = "Account removed";
    s.changed = true;
  });
  if (services_.accounts_saved) services_.accounts_saved(active_id);
  if (services_.account_removed) services_.account_removed(was_current, removed_address);
  close();
  // The account left current has to show its mail now, not at the next automatic refresh.
  if (current) send_connect_and_refresh(*current);
}

}  // namespace mail::app
