#pragma once
// The backend that talks to mail servers: IMAP for the mailbox commands, SMTP for Send and the
// interactive OAuth sign-in. Owned by "mail-engine"; every operation blocks that thread, bounded
// by the limits below, and one TLS trust configuration is shared by all IMAP connections.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "doc/blob_store.hpp"
#include "engine/backend.hpp"
#include "engine/pending_changes.hpp"
#include "imap/imap_limits.hpp"
#include "imap/imap_operations.hpp"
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
  // How long changes that could not reach their server wait before they are tried again
  // without a command; each further try waits twice as long, up to kChangeRetries tries.
  std::chrono::milliseconds change_retry = std::chrono::seconds(15);
};

// After these the next refresh, connect or change tries them: the window refreshes every five
// minutes, and the pauses before these add up to nearly eight.
inline constexpr int kChangeRetries = 5;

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
  std::optional<std::chrono::steady_clock::time_point> retry_due() const override;
  // Sends the waiting changes of each account whose pause is over.
  void retry() override;

 private:
  // Whether a change that failed this way waits for a later connection instead of being given up.
  bool keeps_change(FailureKind kind) const;
  // Who hears of a waiting change the server refuses: the running command's events.
  struct DropReport {
    const base::Uuid& request;
    CommandKind kind;
    const EventSender& events;
  };
  // Sends the account's waiting changes in order, up to the first whose command is still queued
  // (its own run sends it) or the one `until` made. A change the server refuses is dropped with
  // a ChangeDropped event for the report's command; without a report (a retry) it stops the
  // walk and stays for the next command to report. One the server cannot take now (not
  // reached, not signed in) stops the walk too. A failure that stopped it is the result.
  std::expected<void, MailFailure> send_waiting_changes(
      const StoredConfig& account, const MailCredential& credential, const DropReport* report,
      std::optional<base::Uuid> until = std::nullopt);
  std::expected<void, MailFailure> apply_change(const EngineCommand& command,
                                                const MailCredential& credential,
                                                imap::EarlierTry earlier = imap::EarlierTry::None);
  // A try of the change `request` made (the account's oldest for none) went out unanswered.
  void note_unanswered(std::string_view account, const base::Uuid& request);
  // After a command of `account`: whether its changes that still wait are tried again after a
  // pause, which they are while it is the server that could not be reached.
  void plan_retry(const StoredConfig& account, bool unreachable);

  // An account whose waiting changes are tried again once `due`, with the account's settings of
  // its last command. Only "mail-engine" touches these.
  struct Retry {
    StoredConfig account;
    int tries = 0;
    std::chrono::steady_clock::time_point due;
  };

  LiveSettings settings_;
  PendingChanges pending_;
  std::vector<Retry> retries_;
  std::shared_ptr<base::Cancellation> cancel_ = base::Cancellation::make();
};

}  // namespace mail::engine
