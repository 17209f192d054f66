/*
 * Builds a libcurl SMTP handle that delivery and the account check then finish. prepare checks
 * that the host can go into a URL, that some certificate authority is trusted and that the host
 * maps to a reachable address. It then sets the URL, an optional connect-to rule, required TLS of
 * at least 1.2 and verification. The error buffer and connect-to list live in the SmtpConnection,
 * which must outlive the transfer; set_smtp_login adds the credential and abandon cuts a failed
 * connection short.
 */
#include "smtp/smtp_connection.hpp"

#include <sys/socket.h>

#include <fmt/format.h>

#include "mail_connection/connection_failure.hpp"
#include "net/curl_global.hpp"
#include "net/curl_tls.hpp"
#include "smtp/smtp_transport.hpp"
#include "smtp/smtp_url_host.hpp"

namespace mail::smtp {

MailResult<SmtpConnection> SmtpConnection::prepare(const SmtpEndpoint& endpoint,
                                                   const zelk_net::TlsConfig& tls) {
  const auto url_host = smtp_url_host(endpoint.host);
  if (!url_host) return std::unexpected(connection_failure(FailureKind::HostNotFound));
  if (!tls.use_system_trust && tls.extra_ca_file.empty()) {
    return std::unexpected(connection_failure(FailureKind::Certificate));
  }
  // Only a test's loopback map refuses a host: it is one this configuration cannot reach.
  auto address = tls.connect_address(endpoint.host);
  if (!address) return std::unexpected(connection_failure(FailureKind::HostNotFound));

  zelk_net::ensure_curl_initialized();
  SmtpConnection connection;
  connection.curl_.reset(curl_easy_init());
  // Kept on the heap so the pointer given to CURLOPT_ERRORBUFFER stays valid when the connection
  // is moved into the result.
  connection.error_text_ = std::make_unique<char[]>(CURL_ERROR_SIZE);
  if (!connection.curl_) {
    return std::unexpected(
        other_failure(connection_failed_text("could not start the SMTP client")));
  }
  CURL* h = connection.curl_.get();

  const std::uint16_t port = endpoint.port == 0 ? kImplicitTlsPort : endpoint.port;
  const bool implicit_tls = port == kImplicitTlsPort;
  std::string url = fmt::format("{}://{}:{}", implicit_tls ? "smtps" : "smtp", *url_host, port);
  url += fmt::format("/{}", kEhloName);  // the URL path is the EHLO name
  // A rule is needed only when the mapped address differs or a test port is set; host "a.test",
  // port 465, address "::1" and connect port 2465 give "a.test:465:[::1]:2465".
  if (*address != endpoint.host || endpoint.connect_port) {
    const std::string target =
        address->find(':') != std::string::npos ? "[" + *address + "]" : *address;
    const std::string rule =
        fmt::format("{}:{}:{}:{}", *url_host, port, target, endpoint.connect_port.value_or(port));
    if (!zelk_net::append_line(connection.connect_to_, rule)) {
      return std::unexpected(other_failure("out of memory"));
    }
  }

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, connection.error_text_.get());
  // Keeps libcurl from raising signals for its timeouts.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "smtps");
  if (connection.connect_to_) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connection.connect_to_.get());
  // STARTTLS is never optional: a server that does not offer it gets no credential.
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  zelk_net::apply_tls_verification(h, tls);
  return connection;
}

void SmtpConnection::abandon() const {
  curl_socket_t socket = CURL_SOCKET_BAD;
  // Shut down, not closed: libcurl still owns the descriptor and closes it itself.
  if (curl_easy_getinfo(curl_.get(), CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
      socket != CURL_SOCKET_BAD)
    ::shutdown(socket, SHUT_RDWR);
}

void set_smtp_login(CURL* curl, const MailCredential& credential) {
  curl_easy_setopt(curl, CURLOPT_USERNAME, credential.login().c_str());
  // A credential that does not hold a Password is read as holding an OAuth token.
  if (const auto* password = std::get_if<MailCredential::Password>(&credential.kind)) {
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password->password.c_str());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  } else {
    const auto& oauth = std::get<MailCredential::OAuth>(credential.kind);
    curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, oauth.access_token.c_str());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
  }
}

}  // namespace mail::smtp
