/*
 * Builds the two sample account configurations, both with password login over TLS. They are
 * wrapped in an AccountList whose first entry is active and whose second starts collapsed.
 */
#include "sample/sample_mailbox.hpp"

namespace mail::sample {
namespace {

constexpr std::string_view kPlaceholderPassword = "sample00";

StoredConfig own_account() {
  StoredConfig config;
  config.display_name = "You";
  config.email = "robin@example.com";
  config.imap_host = "imap.example.com";
  config.imap_port = 993;
  config.imap_tls = true;
  config.smtp_host = "smtp.example.com";
  config.smtp_port = 465;
  config.smtp_tls = true;
  // Assigned after email, so the login name copies the address set just above.
  config.username = config.email;
  config.auth = AccountAuth::Password;
  config.password = kPlaceholderPassword;
  return config;
}

StoredConfig work_account() {
  StoredConfig config;
  config.display_name = "Robin Hale at Quillfern Works";
  config.email = "robin.hale@quillfern.example";
  config.imap_host = "imap.quillfern.example";
  config.imap_port = 993;
  config.imap_tls = true;
  config.smtp_host = "smtp.quillfern.example";
  config.smtp_port = 587;
  config.smtp_tls = true;
  config.username = config.email;
  config.auth = AccountAuth::Password;
  // Both accounts share the one placeholder password.
  config.password = kPlaceholderPassword;
  return config;
}

}  // namespace

AccountList sample_accounts() {
  AccountList accounts;
  accounts.entries.push_back(AccountEntry::make(own_account()));
  AccountEntry work = AccountEntry::make(work_account());
  work.collapsed = true;
  work.avatar_seed = 3;
  accounts.entries.push_back(std::move(work));
  // Index 0 is the own account, and build_sample_mailbox passes this list to
  // current_account_config.
  accounts.active_index = 0;
  return accounts;
}

}  // namespace mail::sample
