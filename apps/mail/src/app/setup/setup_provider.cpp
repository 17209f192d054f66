// The sheet's side of provider discovery: what the built-in tables know is filled in at once,
// the network is asked in the background, and a late answer fills only what the user left
// untouched.
#include "app/setup/setup_sheet.hpp"

#include "autoconfig/account_presets.hpp"
#include "autoconfig/ascii_text.hpp"
#include "autoconfig/provider_presets.hpp"
#include "base/unicode.hpp"

namespace mail::app {
namespace {

// Whitespace-only text counts as empty, so a stray space never keeps a look-up from filling the
// field.
bool blank(std::string_view text) {
  return base::unicode::trim(text).empty();
}

std::string local_part(std::string_view email) {
  const std::size_t at = email.find('@');
  return at == std::string_view::npos ? std::string() : std::string(email.substr(0, at));
}

}  // namespace

// Snapshots every text field by index plus both TLS switches and the sign-in kind, so a fill can
// be compared before and after.
SetupSheet::FilledValues SetupSheet::filled_values() const {
  FilledValues values;
  for (std::size_t i = 0; i < values.text.size(); ++i) values.text[i] = field_text(i);
  values.imap_tls = imap_tls_;
  values.smtp_tls = smtp_tls_;
  values.auth = auth_;
  return values;
}

// Only one fill is kept: a new one replaces the last, pairing the snapshot taken before it with
// the form as it is now and the address it was for.
void SetupSheet::remember_fill(std::string email, FilledValues before) {
  last_fill_ = LookUpFill{std::move(email), std::move(before), filled_values()};
}

void SetupSheet::withdraw_stale_fill(std::string_view email) {
  // Nothing to take back when no fill is remembered or the address is still the one it was for.
  if (!last_fill_ || last_fill_->email == email) return;
  // Taken out and cleared before anything is restored, so the fill is withdrawn only once.
  const LookUpFill fill = std::move(*last_fill_);
  last_fill_.reset();
  for (std::size_t i = 0; i < fill.after.text.size(); ++i) {
    // A value goes back only if the fill changed it and the field still holds what the fill put
    // there; an IMAP host filled as "imap.x" and then edited to "mail.x" stays.
    if (fill.before.text[i] != fill.after.text[i] && field_text(i) == fill.after.text[i]) {
      set_field_text(i, fill.before.text[i]);
    }
  }
  if (fill.before.imap_tls != fill.after.imap_tls && imap_tls_ == fill.after.imap_tls) {
    imap_tls_ = fill.before.imap_tls;
  }
  if (fill.before.smtp_tls != fill.after.smtp_tls && smtp_tls_ == fill.after.smtp_tls) {
    smtp_tls_ = fill.before.smtp_tls;
  }
  // set_auth rather than a plain assignment, so focus and row layout follow the restored kind.
  if (fill.before.auth != fill.after.auth && auth_ == fill.after.auth) set_auth(fill.before.auth);
  needs_relayout_ = true;
}

void SetupSheet::discover_provider(bool force) {
  // Trimmed the same way config() stores the address, so the comparisons below agree with it.
  const std::string email(base::unicode::trim(field_text(field_index(SetupField::Email))));
  // A background discovery started for another address is dropped, which cancels it.
  if (discovery_ && base::unicode::trim(discovery_->config.email) != email) discovery_.reset();
  // A guess for a half-typed address ("a@gmx" on the way to "a@gmxyz.org") must not outlive it.
  withdraw_stale_fill(email);
  // Taken after the stale fill is withdrawn, so it holds the user's own form.
  const FilledValues before = filled_values();
  const std::optional<std::string_view> domain = autoconfig::domain_of(email);
  // Without a domain nothing is looked up, and a provider found for an earlier address is
  // forgotten.
  if (!domain) {
    oauth_provider_.reset();
    return;
  }

  oauth_provider_ = oauth::provider_from_email(*domain);
  // Only ever switches to OAuth; an address with no known provider keeps the current sign-in kind.
  if (oauth_provider_) set_auth(AccountAuth::OAuth);

  const std::size_t imap_host = field_index(SetupField::ImapHost);
  const std::size_t smtp_host = field_index(SetupField::SmtpHost);
  // With both hosts entered a look-up has nothing to fill, so a running discovery is dropped as
  // well.
  if (!blank(field_text(imap_host)) && !blank(field_text(smtp_host))) {
    discovery_.reset();
    return;
  }

  // The preset starts from the form's values, so apply_provider_settings overlays the server
  // settings on what was entered.
  StoredConfig preset;
  preset.display_name = field_text(field_index(SetupField::DisplayName));
  preset.email = email;
  preset.username = field_text(field_index(SetupField::Username));
  preset.auth = auth_;
  if (const auto guess = autoconfig::guess_servers_for_domain(*domain)) {
    autoconfig::apply_provider_settings(*guess, preset);
    if (preset.username.empty()) preset.username = email;
    if (preset.display_name.empty()) preset.display_name = local_part(email);
    // Host, port and TLS of a server are filled together and only under a blank host, so a port
    // entered next to a host is never overwritten.
    if (blank(field_text(imap_host))) {
      set_field_text(imap_host, preset.imap_host);
      set_field_text(field_index(SetupField::ImapPort), std::to_string(preset.imap_port));
      imap_tls_ = preset.imap_tls;
    }
    if (blank(field_text(smtp_host))) {
      set_field_text(smtp_host, preset.smtp_host);
      set_field_text(field_index(SetupField::SmtpPort), std::to_string(preset.smtp_port));
      smtp_tls_ = preset.smtp_tls;
    }
    if (blank(field_text(field_index(SetupField::Username)))) {
      set_field_text(field_index(SetupField::Username), preset.username);
    }
    if (blank(field_text(field_index(SetupField::DisplayName)))) {
      set_field_text(field_index(SetupField::DisplayName), preset.display_name);
    }
    set_auth(preset.auth);
    // Remembered with the snapshot from before the look-up, so changing the address later can
    // withdraw this fill.
    remember_fill(email, before);
    needs_relayout_ = true;
    return;
  }
  // The network is asked only when forced and nothing is running; a discovery for another address
  // was already dropped above.
  if (!force || discovery_) return;
  if (services_.offline_discovery) {
    // No network in scenes: answer as a discovery that found nothing would.
    fill_from_discovery(config(), std::nullopt);
    return;
  }
  // config() is the snapshot the answer is later compared against in fill_from_discovery.
  auto task = autoconfig::start_discovery(email, mode_, config(), services_.discovery);
  if (!task) {
    set_status(task.error());
    return;
  }
  discovery_ = std::move(*task);
  needs_relayout_ = true;
}

// The preset is the discovery's starting snapshot overlaid with the found settings, or, with no
// result, the preset for the address.
void SetupSheet::fill_from_discovery(const StoredConfig& snapshot,
                                     const autoconfig::DiscoveryResult& result) {
  const FilledValues before = filled_values();
  StoredConfig preset = snapshot;
  if (result) {
    autoconfig::apply_provider_settings(*result, preset);
  } else {
    autoconfig::setup_preset_for_email(preset);
  }
  const StoredConfig entered = config();
  // A server block is filled only if untouched since the snapshot: host still blank, port and TLS
  // unchanged. A port typed while waiting keeps the whole block as entered.
  if (blank(entered.imap_host) && entered.imap_port == snapshot.imap_port &&
      entered.imap_tls == snapshot.imap_tls) {
    set_field_text(field_index(SetupField::ImapHost), preset.imap_host);
    set_field_text(field_index(SetupField::ImapPort), std::to_string(preset.imap_port));
    imap_tls_ = preset.imap_tls;
  }
  if (blank(entered.smtp_host) && entered.smtp_port == snapshot.smtp_port &&
      entered.smtp_tls == snapshot.smtp_tls) {
    set_field_text(field_index(SetupField::SmtpHost), preset.smtp_host);
    set_field_text(field_index(SetupField::SmtpPort), std::to_string(preset.smtp_port));
    smtp_tls_ = preset.smtp_tls;
  }
  const std::string email(base::unicode::trim(entered.email));
  if (blank(entered.username)) set_field_text(field_index(SetupField::Username), email);
  if (blank(entered.display_name)) {
    set_field_text(field_index(SetupField::DisplayName), local_part(email));
  }
  // The sign-in kind is replaced only if the user left it as it was when the discovery started.
  if (entered.auth == snapshot.auth) set_auth(preset.auth);
  remember_fill(email, before);
  needs_relayout_ = true;
}

void SetupSheet::take_discovery_result() {
  if (!discovery_) return;
  std::optional<autoconfig::DiscoveryResult> result;
  const base::TryRecv state = discovery_->result.try_recv(result);
  // Still running; the pump polls again on its next step.
  if (state == base::TryRecv::empty) return;
  // A closed channel or an empty message ends the task, and the user is told to enter the servers
  // by hand.
  if (state == base::TryRecv::disconnected || !result) {
    discovery_.reset();
    set_status("Provider discovery ended without a result; enter server details manually");
    return;
  }
  // Cleared before filling, so discovery_running reports false and a later discover_provider may
  // start afresh.
  const autoconfig::DiscoveryTask task = std::move(*discovery_);
  discovery_.reset();
  needs_relayout_ = true;
  const std::string email(base::unicode::trim(field_text(field_index(SetupField::Email))));
  // The answer is dropped if the sheet closed, now edits another target, or the address changed
  // since the task started.
  if (!open_ || task.target != mode_ || base::unicode::trim(task.config.email) != email) return;
  fill_from_discovery(task.config, *result);
}

}  // namespace mail::app
