/*
 * Fills an account form's servers in two ways: apply_provider_settings copies discovered settings
 * field by field, and setup_preset_for_email looks the domain up in a fixed table of consumer
 * domains and guesses the hosts when it is not listed. The preset also fills an empty username
 * with the whole address and an empty display name with the part before the "@".
 */
#include "autoconfig/account_presets.hpp"

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/ascii.hpp"

namespace mail::autoconfig {
namespace {

struct DomainRow {
  std::string_view domain;
  std::string_view imap_host;
  std::string_view smtp_host;
};

// Matched by exact equality against the lowercased domain, so a subdomain of a listed domain never
// matches; several domains share the same hosts.
constexpr std::array<DomainRow, 10> kKnownDomains = {{
    {"gmail.com", "imap.gmail.com", "smtp.gmail.com"},
    {"googlemail.com", "imap.gmail.com", "smtp.gmail.com"},
    {"outlook.com", "outlook.office365.com", "smtp.office365.com"},
    {"hotmail.com", "outlook.office365.com", "smtp.office365.com"},
    {"live.com", "outlook.office365.com", "smtp.office365.com"},
    {"yahoo.com", "imap.mail.yahoo.com", "smtp.mail.yahoo.com"},
    {"icloud.com", "imap.mail.me.com", "smtp.mail.me.com"},
    {"me.com", "imap.mail.me.com", "smtp.mail.me.com"},
    {"proton.me", "127.0.0.1", "127.0.0.1"},
    {"protonmail.com", "127.0.0.1", "127.0.0.1"},
}};

}  // namespace

void apply_provider_settings(const DiscoveredSettings& settings, StoredConfig& config) {
  config.imap_host = settings.imap_host;
  config.imap_port = settings.imap_port;
  config.imap_tls = settings.imap_tls;
  config.smtp_host = settings.smtp_host;
  config.smtp_port = settings.smtp_port;
  config.smtp_tls = settings.smtp_tls;
  // This only ever switches to OAuth: a false flag leaves whatever sign-in the form already had.
  if (settings.oauth) config.auth = AccountAuth::OAuth;
}

bool setup_preset_for_email(StoredConfig& config) {
  const auto at = config.email.find('@');
  if (at == std::string::npos) return false;
  // The domain keeps its typed case for the guessed host names below; only the table lookup
  // lowercases it.
  const std::string domain = config.email.substr(at + 1);
  if (config.username.empty()) config.username = config.email;
  if (config.display_name.empty()) config.display_name = config.email.substr(0, at);

  const std::string lowered = base::ascii::to_lower(domain);
  for (const DomainRow& row : kKnownDomains) {
    if (lowered != row.domain) continue;
    config.imap_host = std::string(row.imap_host);
    config.smtp_host = std::string(row.smtp_host);
    config.imap_port = 993;
    config.smtp_port = 587;
    config.imap_tls = true;
    config.smtp_tls = true;
    return true;
  }
  // For an unknown domain D the hosts become imap.D and smtp.D, and false tells the caller that
  // nothing was known about it.
  config.imap_host = fmt::format("imap.{}", domain);
  config.smtp_host = fmt::format("smtp.{}", domain);
  config.imap_port = 993;
  config.smtp_port = 465;
  config.imap_tls = true;
  config.smtp_tls = true;
  return false;
}

}  // namespace mail::autoconfig
