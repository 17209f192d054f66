/*
 * Maps failure kinds to the sentence the user reads and builds MailFailure values from a kind, a
 * given text or a socket error number. system_failure is the path from an error number: the
 * system's wording goes to the debug log, socket_failure_kind picks the kind, and
 * connection_failure_text gives the sentence. None of these builders sets unanswered, so it stays
 * false.
 */
#include "mail_connection/connection_failure.hpp"

#include <cerrno>
#include <cstring>

#include "base/log.hpp"

namespace mail {

std::string connection_failure_text(FailureKind kind) {
  // Other breaks out to the generic sentence after the switch; a value outside the enumerators
  // reaches it the same way.
  switch (kind) {
    case FailureKind::Authentication:
      return "authentication failed — check the username and password";
    case FailureKind::Certificate:
      return "TLS/certificate error — the server's certificate wasn't trusted";
    case FailureKind::HostNameMismatch:
      return "certificate name mismatch — the server's certificate is for another host name";
    case FailureKind::TlsVersion:
      return "TLS version refused — the server offers only TLS older than 1.2, which is not safe";
    case FailureKind::TlsHandshake:
      return "TLS handshake failed — no secure connection could be agreed with the server";
    case FailureKind::StartTlsNotOffered:
      return "the server does not offer STARTTLS — nothing was sent without encryption";
    case FailureKind::StartTlsRefused:
      return "the server refused STARTTLS — nothing was sent without encryption";
    case FailureKind::Refused:
      return "connection refused — check the host and port";
    case FailureKind::TimedOut:
      return "connection timed out — the server didn't respond";
    case FailureKind::ConnectionLost:
      return "connection lost — the server closed the connection before it answered";
    case FailureKind::HostNotFound:
      return "host not found — check the server address";
    case FailureKind::Unreachable:
      return "network unreachable — check your connection";
    case FailureKind::ServerRefused:
      return "the server refused the request";
    case FailureKind::Other:
      break;
  }
  return "connection failed — no connection to the server could be made";
}

MailFailure connection_failure(FailureKind kind) {
  return {kind, connection_failure_text(kind)};
}

// The text is kept as given; no fixed sentence replaces it.
MailFailure worded_failure(FailureKind kind, std::string text) {
  return {kind, std::move(text)};
}

// For failures that are not about the server, so the kind is always Other.
MailFailure other_failure(std::string text) {
  return {FailureKind::Other, std::move(text)};
}

std::string connection_failed_text(std::string_view detail) {
  return "connection failed: " + std::string(detail);
}

// Only these error numbers get a kind. EHOSTDOWN gives Unreachable and EPIPE gives ConnectionLost;
// any other number gives Other, whose sentence is the generic one.
FailureKind socket_failure_kind(int error_number) {
  switch (error_number) {
    case ECONNREFUSED:
      return FailureKind::Refused;
    case ETIMEDOUT:
      return FailureKind::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
      return FailureKind::Unreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
      return FailureKind::ConnectionLost;
    default:
      return FailureKind::Other;
  }
}

MailFailure system_failure(std::string_view step, int error_number) {
  // strerror's text goes only to the debug log, under the name of the step.
  base::log::debug("mail::engine", "mail: connection step failed",
                   {{"step", std::string(step)}, {"detail", std::strerror(error_number)}});
  return connection_failure(socket_failure_kind(error_number));
}

}  // namespace mail
