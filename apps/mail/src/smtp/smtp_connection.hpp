#pragma once
// What delivery and the account check set up alike on a libcurl SMTP handle: the server named in
// the URL, the tests' loopback mapping, TLS that is required and verified before the login, and
// the login itself. Used on the thread that then runs the transfer.
#include <curl/curl.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail_connection/connection_failure.hpp"
#include "mail_connection/mail_credential.hpp"
#include "net/curl_handles.hpp"
#include "net/tls_config.hpp"

namespace mail::smtp {

struct SmtpEndpoint {
  std::string host;  // as the account holds it, trimmed
  // As the account holds it, 0 standing for 465. Port 465 starts with TLS; any other port must
  // upgrade with STARTTLS.
  std::uint16_t port = 0;
  // Tests only: the port actually connected to; the TLS mode still follows `port`.
  std::optional<std::uint16_t> connect_port;
};

// The name both delivery and the account check greet the server with. RFC 5321 4.1.4: an
// address literal stands in when the client will not name itself; libcurl's default, this
// machine's host name, would be written into the Received field for every recipient to read.
inline constexpr std::string_view kEhloName = "[127.0.0.1]";

// The handle and what it reads from until the transfer ends.
class SmtpConnection {
 public:
  // Fails when the host may not go into a URL, no certificate authority is trusted or the host
  // is not reachable under `tls`.
  static MailResult<SmtpConnection> prepare(const SmtpEndpoint& endpoint,
                                            const zelk_net::TlsConfig& tls);

  // Set up but for timeouts, the login and the transfer itself; libcurl writes its error text
  // into `error_text()`.
  CURL* handle() const { return curl_.get(); }
  const char* error_text() const { return error_text_.get(); }

  // After a failed transfer: ends the connection at once. Left to libcurl, the cleanup sends
  // QUIT and waits a full reply timeout again on a server that was just found silent.
  void abandon() const;

 private:
  SmtpConnection() = default;

  zelk_net::CurlEasy curl_;
  // libcurl copies string options but keeps pointers to these two.
  zelk_net::CurlList connect_to_;
  std::unique_ptr<char[]> error_text_;
};

// The credential's login: a password offered as PLAIN or LOGIN, or an OAuth token as XOAUTH2.
// libcurl copies the strings.
void set_smtp_login(CURL* curl, const MailCredential& credential);

}  // namespace mail::smtp
