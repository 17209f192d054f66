#pragma once
// Submits one built message over SMTP with libcurl, on the engine thread (blocking, bounded by
// a connect and a total timeout). Port 465 (or 0) starts with TLS; any other port must upgrade
// with STARTTLS or the send is refused. The certificate chain and host name are verified before
// any credential is sent. One connection per send.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.hpp"
#include "formats/draft.hpp"
#include "mail_connection/connection_failure.hpp"
#include "mail_connection/mail_credential.hpp"
#include "net/tls_config.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::smtp {

struct SmtpTransportSettings {
  zelk_net::TlsConfig tls;  // system trust by default; tests add their CA and loopback map
  // Tests only: the port actually connected to. The TLS mode still follows the account's port,
  // so the port-465 path can be tried against a server listening elsewhere.
  std::optional<std::uint16_t> connect_port;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds total_timeout{std::chrono::minutes(10)};
  // The stall limit: each command's whole reply must come within it (a server that trickles a
  // byte now and then gains nothing), and the message upload ends once it has run slower than
  // `min_bytes_per_second` for this long.
  std::chrono::seconds stall_timeout{60};
  long min_bytes_per_second = 1024;
  // Ends a send in progress within about a second when the engine shuts down.
  std::shared_ptr<base::Cancellation> cancel{};
};

// The implicit-TLS port, and the port a stored 0 stands for.
inline constexpr std::uint16_t kImplicitTlsPort = 465;

// Failures carry their kind: what the server refused, or why it could not be reached, secured
// or signed in to.
MailResult<void> send_via_smtp(const StoredConfig& account, const MailCredential& credential,
                               std::string_view message, const DraftData& draft,
                               const SmtpTransportSettings& settings = {});

}  // namespace mail::smtp
