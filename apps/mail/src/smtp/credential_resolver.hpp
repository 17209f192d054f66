#pragma once
// The credential of an account before a live command: its stored password, or its OAuth access
// token from the vault, refreshed first when it has expired (and the new tokens saved before
// the command goes on). Runs on the engine thread; may block on the token endpoint.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "mail_connection/mail_credential.hpp"
#include "oauth/transport.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail {

struct CredentialSources {
  // The configuration root whose vault holds the tokens; none means the desktop's own.
  std::optional<std::filesystem::path> vault_root;
  // How the token endpoint is reached (tests point it at a loopback server).
  oauth::OAuthTransport oauth;
};

// The username when it is not blank, else the e-mail address.
std::string account_login(const StoredConfig& account);

std::expected<MailCredential, std::string> resolve_credential(
    const StoredConfig& account, const CredentialSources& sources = {});

}  // namespace mail
