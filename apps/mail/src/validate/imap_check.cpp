/*
 * check_imap_login rejects a blank host and loads the credential from the vault.
 * imap_check_with_timeout then runs validate_imap on the bounded thread. validate_imap opens a
 * session whose connect, operation and whole-session limits all come from one limit, selects INBOX
 * and logs out, so a success means both sign-in and mailbox access worked.
 */
#include "validate/imap_check.hpp"

#include "base/unicode.hpp"
#include "imap/imap_session.hpp"
#include "validate/bounded_check.hpp"
#include "validate/verification_credential.hpp"

namespace mail::validate {
namespace {

// The session's limits are whole seconds; never shorter than what the caller allows.
std::chrono::seconds whole_seconds(std::chrono::milliseconds limit) {
  // 1500 ms becomes 2 s, and 200 ms or 0 ms becomes 1 s.
  return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(limit));
}

}  // namespace

std::expected<void, std::string> validate_imap(const StoredConfig& config,
                                               const MailCredential& credential,
                                               const zelk_net::TlsConfig& tls,
                                               std::chrono::milliseconds limit) {
  imap::ImapLimits limits;
  limits.connect = whole_seconds(limit);
  limits.operation = whole_seconds(limit);
  limits.session = whole_seconds(limit);
  auto session = imap::open_imap_session(config, credential, tls, limits);
  if (!session) return std::unexpected(std::move(session.error().text));
  session->begin();
  const int selected = mailimap_select(session->raw(), "INBOX");
  // A refused SELECT returns the session's error text and skips the logout.
  if (auto ok = session->check(selected, "SELECT"); !ok) return std::unexpected(ok.error().text);
  session->logout();
  return {};
}

std::expected<void, std::string> imap_check_with_timeout(const StoredConfig& config,
                                                         const MailCredential& credential,
                                                         const std::atomic<bool>& cancel,
                                                         const VerificationOptions& options) {
  // The lambda captures config and credential by value, so the thread owns its copies once this
  // call returns. It ignores the abandoned flag and relies on the session's own limits to end.
  return run_check_with_timeout(
      [config, credential, tls = options.tls, limit = options.transport_limit()](
          const std::atomic<bool>&) { return validate_imap(config, credential, tls, limit); },
      cancel, options);
}

std::expected<void, std::string> check_imap_login(const StoredConfig& config,
                                                  const std::atomic<bool>& cancel,
                                                  const VerificationOptions& options) {
  // Only spaces in the host count as blank; this is checked before the vault is read.
  if (base::unicode::trim(config.imap_host).empty()) {
    return std::unexpected(std::string("no IMAP host"));
  }
  auto credential = verification_credential(config, options.vault_root);
  if (!credential) return std::unexpected(credential.error());
  return imap_check_with_timeout(config, *credential, cancel, options);
}

}  // namespace mail::validate
