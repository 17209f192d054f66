#pragma once
// The backend that talks to mail servers: IMAP for the mailbox commands, SMTP for Send and the
// interactive OAuth sign-in. Owned by "mail-engine"; every operation blocks that thread, bounded
// by the limits below, and one TLS trust configuration is shared by all IMAP connections.
#include <filesystem>
#include <memory>
#include <optional>

#include "doc/blob_store.hpp"
#include "engine/backend.hpp"
#include "engine/pending_changes.hpp"
#include "imap/imap_limits.hpp"
#include "mail_connection/connection_failure.hpp"
#include "net/tls_config.hpp"
#include "oauth/transport.hpp"
#include "smtp/credential_resolver.hpp"
#include "smtp/smtp_transport.hpp"

namespace mail::engine {

struct LiveSettings {
  std::shared_ptr<const zelk_net::TlsConfig> tls;
  zelk_doc::BlobStore blobs;
  imap::ImapLimits imap_limits;
  smtp::SmtpTransportSettings smtp;
  CredentialSources credentials;  // also names the vault the sign-in writes to
  oauth::OAuthTransport oauth;
  // Where flag, move and purge commands wait while their server cannot be reached; none keeps
  // them in memory only.
  std::optional<std::filesystem::path> pending_changes_file;
};

class LiveBackend final : public MailBackend {
 public:
  explicit LiveBackend(LiveSettings settings);
  void execute(EngineCommand command, const EventSender& events) override;
  void warm_up() override;
  std::string_view operation_name(CommandKind kind) const override;
  std::shared_ptr<base::Cancellation> cancellation() const override { return cancel_; }
  // Each flag, move and purge joins the account's waiting changes as soon as it is queued.
  void record(std::span<const EngineCommand> commands) override;
  // A flag, move or purge joins the account's waiting changes, unless it already has.
  void set_aside(EngineCommand command) override;

 private:
  // Whether a change that failed this way waits for a later connection instead of being given up.
  bool keeps_change(FailureKind kind) const;
  // Sends the account's waiting changes in order, up to the first whose command is still queued
  // (its own run sends it) or the one `until` made. A change the server refuses is dropped with
  // a ChangeDropped event for `request`; one it cannot take now (not reached, not signed in)
  // stops the walk, and its failure is the result.
  std::expected<void, MailFailure> send_waiting_changes(
      const StoredConfig& account, const MailCredential& credential, const base::Uuid& request,
      CommandKind kind, const EventSender& events, std::optional<base::Uuid> until = std::nullopt);
  std::expected<void, MailFailure> apply_change(const EngineCommand& command,
                                                const MailCredential& credential);

  LiveSettings settings_;
  PendingChanges pending_;
  std::shared_ptr<base::Cancellation> cancel_ = base::Cancellation::make();
};

}  // namespace mail::engine
