#pragma once
// Filling an account form from what is known about its provider: the merge of discovered
// servers into the form, and the preset the sheet falls back to when discovery finds nothing.
// Pure functions; the interface thread calls them.
#include "autoconfig/discovered_settings.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::autoconfig {

// Takes both servers (host, port, TLS) from `settings` and switches the form to OAuth when the
// provider signs in that way (never back to a password). The provider's display name names the
// provider, not the user: it never becomes the account's name, which is the From name of every
// message sent.
void apply_provider_settings(const DiscoveredSettings& settings, StoredConfig& config);

// Fills username and display name when empty, then the servers of a known consumer domain (IMAP
// 993, SMTP 587) and answers true, or "imap."/"smtp." before any other domain (993 and 465) and
// answers false. An address without "@" is left alone (false).
bool setup_preset_for_email(StoredConfig& config);

}  // namespace mail::autoconfig
