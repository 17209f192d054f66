#pragma once
// Why an engine command failed, named where the failure happens (the socket, the TLS handshake,
// the server's answer) and carried unchanged to whoever shows or acts on it: the status line
// words it, a retry decides by it. Never recovered from a text.
#include <cstdint>

namespace mail {

enum class FailureKind : std::uint8_t {
  Other,               // not about the server: a local check, the message builder, our own fault
  ServerRefused,       // the server answered the command with a refusal (IMAP NO/BAD, SMTP 4xx/5xx)
  TimedOut,            // no answer within the limit, connecting or mid-command
  Refused,             // the connection itself was refused
  ConnectionLost,      // the server closed or reset the connection mid-command
  HostNotFound,        // the host name does not resolve
  Unreachable,         // no route to the host
  TlsVersion,          // the server offers only TLS versions we refuse
  TlsHandshake,        // the TLS handshake failed for another reason (no common cipher, ...)
  Certificate,         // the server's certificate is not trusted
  HostNameMismatch,    // the certificate is trusted but names another host
  StartTlsNotOffered,  // an SMTP server that does not offer STARTTLS
  StartTlsRefused,     // an SMTP server that offered STARTTLS and then refused it
  Authentication,      // the server refused the login
};

// The server could not be reached, or the connection broke before it answered: the same command
// may succeed later without anything changing on our side.
constexpr bool server_unreachable(FailureKind kind) {
  switch (kind) {
    case FailureKind::TimedOut:
    case FailureKind::Refused:
    case FailureKind::ConnectionLost:
    case FailureKind::HostNotFound:
    case FailureKind::Unreachable:
      return true;
    default:
      return false;
  }
}

}  // namespace mail
