#pragma once
// The IMAP half of a verification: sign in exactly as the engine would (verified implicit TLS,
// LOGIN or AUTHENTICATE XOAUTH2), open INBOX, log out. Runs on the verification thread.
#include <atomic>
#include <expected>
#include <string>

#include "mail_connection/mail_credential.hpp"
#include "stored_formats/stored_formats.hpp"
#include "validate/verification_options.hpp"

namespace mail::validate {

// "no IMAP host", a credential problem, or the checked session's failure.
std::expected<void, std::string> check_imap_login(const StoredConfig& config,
                                                  const std::atomic<bool>& cancel,
                                                  const VerificationOptions& options = {});

std::expected<void, std::string> imap_check_with_timeout(const StoredConfig& config,
                                                         const MailCredential& credential,
                                                         const std::atomic<bool>& cancel,
                                                         const VerificationOptions& options);

// The check itself, blocking, each network wait and the whole session bounded by `limit`.
// Failures are the sentences of their kinds (the engine's), a refused SELECT the server's words,
// an unusable host name "invalid IMAP host name: {}".
std::expected<void, std::string> validate_imap(const StoredConfig& config,
                                               const MailCredential& credential,
                                               const zelk_net::TlsConfig& tls,
                                               std::chrono::milliseconds limit);

}  // namespace mail::validate
