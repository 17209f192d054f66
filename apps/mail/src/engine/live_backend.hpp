#pragma once
// The backend that talks to mail servers: IMAP for the mailbox commands, SMTP for Send and the
// interactive OAuth sign-in. Owned by "mail-engine"; every operation blocks that thread, bounded
// by the limits below, and one TLS trust configuration is shared by all IMAP connections.
#include <filesystem>
#include <memory>
#include <optional>

#include "doc/blob_store.hpp"
#include "engine/backend.hpp"
#include "imap/imap_limits.hpp"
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
};

class LiveBackend final : public MailBackend {
 public:
  explicit LiveBackend(LiveSettings settings) : settings_(std::move(settings)) {}
  void execute(EngineCommand command, const EventSender& events) override;
  std::string_view operation_name(CommandKind kind) const override;

 private:
  LiveSettings settings_;
};

}  // namespace mail::engine
