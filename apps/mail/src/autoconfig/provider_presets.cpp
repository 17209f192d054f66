/*
 * Holds the offline tables that discovery consults, and the lookups over them. A domain is matched
 * by its lower-cased first label, first against the consumer labels and then against the guess
 * table. An MX host is matched by a dot-aligned suffix. Either known-provider path ends in
 * provider_preset_servers, which copies the provider's row into DiscoveredSettings. Every lookup
 * lower-cases its own input, so callers may pass mixed case.
 */
#include "autoconfig/provider_presets.hpp"

#include <array>
#include <span>
#include <string>

#include "base/ascii.hpp"

namespace mail::autoconfig {
namespace {

// provider_preset_servers finds a row by a linear scan and copies its oauth column into the
// result.
struct PresetRow {
  KnownProvider provider;
  std::string_view imap_host;
  std::uint16_t imap_port;
  std::string_view smtp_host;
  std::uint16_t smtp_port;
  bool oauth;
};

// Each KnownProvider value needs a row here. A provider with no row makes provider_preset_servers
// return default settings with empty hosts and port 0.
constexpr std::array<PresetRow, 5> kPresets = {{
    {KnownProvider::Google, "imap.gmail.com", 993, "smtp.gmail.com", 465, true},
    {KnownProvider::Microsoft, "outlook.office365.com", 993, "smtp.office365.com", 587, true},
    {KnownProvider::Yahoo, "imap.mail.yahoo.com", 993, "smtp.mail.yahoo.com", 465, false},
    {KnownProvider::Fastmail, "imap.fastmail.com", 993, "smtp.fastmail.com", 465, false},
    {KnownProvider::iCloud, "imap.mail.me.com", 993, "smtp.mail.me.com", 587, false},
}};

struct LabelRow {
  std::string_view first_label;
  KnownProvider provider;
};

// Only the first label is compared, so "gmail.co.uk" counts as well as "gmail.com". These rows are
// tried before the whole-domain check for business mail.
constexpr std::array<LabelRow, 13> kConsumerLabels = {{
    {"gmail", KnownProvider::Google},
    {"googlemail", KnownProvider::Google},
    {"outlook", KnownProvider::Microsoft},
    {"hotmail", KnownProvider::Microsoft},
    {"live", KnownProvider::Microsoft},
    {"msn", KnownProvider::Microsoft},
    {"yahoo", KnownProvider::Yahoo},
    {"ymail", KnownProvider::Yahoo},
    {"rocketmail", KnownProvider::Yahoo},
    {"fastmail", KnownProvider::Fastmail},
    {"icloud", KnownProvider::iCloud},
    {"me", KnownProvider::iCloud},
    {"mac", KnownProvider::iCloud},
}};

// Compared with the whole domain only, so a subdomain such as "x.office365.com" is not recognised.
constexpr std::string_view kMicrosoftBusinessDomain = "office365.com";

struct GuessRow {
  std::string_view first_label;
  // When set, the whole domain must be this one too.
  std::string_view whole_domain;
  std::string_view imap_host;
  std::uint16_t imap_port;
  std::string_view smtp_host;
  std::uint16_t smtp_port;
};

// The local bridge that an end-to-end encrypted provider asks its users to run.
constexpr std::string_view kLocalBridge = "127.0.0.1";

// Rows are scanned in order, and the first whose label (and whole domain, when set) matches wins.
// "web.de" matches the second row. "web.example" has the label "web" but fails the whole-domain
// check and matches nothing.
constexpr std::array<GuessRow, 8> kGuesses = {{
    {"gmx", "", "imap.gmx.net", 993, "mail.gmx.net", 587},
    {"web", "web.de", "imap.web.de", 993, "smtp.web.de", 587},
    {"mail", "mail.com", "imap.mail.com", 993, "smtp.mail.com", 587},
    {"zoho", "", "imap.zoho.com", 993, "smtp.zoho.com", 465},
    {"aol", "", "imap.aol.com", 993, "smtp.aol.com", 465},
    {"proton", "", kLocalBridge, 1143, kLocalBridge, 1025},
    {"protonmail", "", kLocalBridge, 1143, kLocalBridge, 1025},
    {"pm", "", kLocalBridge, 1143, kLocalBridge, 1025},
}};

struct MxRow {
  std::string_view suffix;
  KnownProvider provider;
};

// Checked in this order; a suffix matches the whole host or a dot-separated tail of it.
constexpr std::array<MxRow, 13> kMxSuffixes = {{
    {"google.com", KnownProvider::Google},
    {"googlemail.com", KnownProvider::Google},
    {"smtp.goog", KnownProvider::Google},
    {"mail.protection.outlook.com", KnownProvider::Microsoft},
    {"outlook.com", KnownProvider::Microsoft},
    {"hotmail.com", KnownProvider::Microsoft},
    {"yahoodns.net", KnownProvider::Yahoo},
    {"yahoo.com", KnownProvider::Yahoo},
    {"messagingengine.com", KnownProvider::Fastmail},
    {"fastmail.com", KnownProvider::Fastmail},
    {"mail.icloud.com", KnownProvider::iCloud},
    {"icloud.com", KnownProvider::iCloud},
    {"me.com", KnownProvider::iCloud},
}};

// The text before the first dot, or the whole string when there is no dot: "mail.example.org"
// gives "mail", and "localhost" gives "localhost".
std::string_view first_label(std::string_view domain) {
  return domain.substr(0, domain.find('.'));
}

// A dot must sit right before the suffix, so "mx.outlook.com" matches "outlook.com" but
// "xoutlook.com" does not.
bool ends_with_domain(std::string_view host, std::string_view suffix) {
  if (host == suffix) return true;
  return host.size() > suffix.size() && host.ends_with(suffix) &&
         host[host.size() - suffix.size() - 1] == '.';
}

}  // namespace

std::optional<KnownProvider> well_known_provider_for_domain(std::string_view domain) {
  // The lowered copy must outlive label, because first_label returns a view into it.
  const std::string lowered = base::ascii::to_lower(domain);
  const std::string_view label = first_label(lowered);
  for (const LabelRow& row : kConsumerLabels) {
    if (label == row.first_label) return row.provider;
  }
  if (lowered == kMicrosoftBusinessDomain) return KnownProvider::Microsoft;
  return std::nullopt;
}

DiscoveredSettings provider_preset_servers(KnownProvider provider) {
  for (const PresetRow& row : kPresets) {
    if (row.provider != provider) continue;
    DiscoveredSettings settings;
    settings.imap_host = std::string(row.imap_host);
    settings.smtp_host = std::string(row.smtp_host);
    settings.imap_port = row.imap_port;
    settings.smtp_port = row.smtp_port;
    // TLS is set on for both servers whatever the row says, and display_name stays empty.
    settings.imap_tls = true;
    settings.smtp_tls = true;
    settings.oauth = row.oauth;
    return settings;
  }
  return {};  // every enumerator has a row
}

std::optional<DiscoveredSettings> guess_servers_for_domain(std::string_view domain) {
  // The known-provider preset is tried before the guess table.
  if (const auto known = well_known_provider_for_domain(domain)) {
    return provider_preset_servers(*known);
  }
  const std::string lowered = base::ascii::to_lower(domain);
  const std::string_view label = first_label(lowered);
  for (const GuessRow& row : kGuesses) {
    if (label != row.first_label) continue;
    // An empty whole_domain means the label alone decides.
    if (!row.whole_domain.empty() && lowered != row.whole_domain) continue;
    DiscoveredSettings settings;
    settings.imap_host = std::string(row.imap_host);
    settings.smtp_host = std::string(row.smtp_host);
    settings.imap_port = row.imap_port;
    settings.smtp_port = row.smtp_port;
    settings.imap_tls = true;
    settings.smtp_tls = true;
    // Guessed rows never sign in with OAuth.
    settings.oauth = false;
    return settings;
  }
  return std::nullopt;
}

std::optional<KnownProvider> provider_from_mx_host(std::string_view host) {
  // Lower-cased and stripped of trailing dots, so "MX.Example.Outlook.COM." is compared as
  // "mx.example.outlook.com". The rows are then tried in order and the first suffix match decides.
  std::string lowered = base::ascii::to_lower(host);
  while (!lowered.empty() && lowered.back() == '.') lowered.pop_back();
  for (const MxRow& row : kMxSuffixes) {
    if (ends_with_domain(lowered, row.suffix)) return row.provider;
  }
  return std::nullopt;
}

}  // namespace mail::autoconfig
