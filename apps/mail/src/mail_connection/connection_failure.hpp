#pragma once
// The sentence the user sees when reaching or signing in to a mail server fails. IMAP, SMTP and
// account verification share it; any thread. Our own failures name their kind and get their
// sentence directly; only texts from libcurl, libetpan, GnuTLS, the system or a server are read
// to find a kind, once, where they enter.
#include <string>
#include <string_view>

namespace mail {

enum class ConnectionFailure {
  Authentication,
  Certificate,
  Refused,
  TimedOut,
  HostNotFound,
  Unreachable
};

std::string connection_failure_text(ConnectionFailure kind);

// "connection failed: " and `detail` as given, for a failure of no known kind.
std::string connection_failed_text(std::string_view detail);

// A text from a library, the system or a server: the first matching group wins
// (authentication, certificate, refused, timeout, host lookup, unreachable); matching ignores
// ASCII case. No match: connection_failed_text(text).
std::string friendly_connection_error(std::string_view foreign_text);

}  // namespace mail
