#pragma once
// The credential a verification signs in with: exactly what was entered, or the OAuth access
// token stored for the address. Unlike the engine's resolution it never refreshes a token and
// never writes the vault, so checking an account changes nothing.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "mail_connection/mail_credential.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::validate {

std::expected<MailCredential, std::string> verification_credential(
    const StoredConfig& config, const std::optional<std::filesystem::path>& vault_root = {});

}  // namespace mail::validate
