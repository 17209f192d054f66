#pragma once
// What the user reads when reaching, securing or signing in to a mail server fails, and the
// failure value that carries it with its kind. IMAP, SMTP and account verification share it; any
// thread. The kind is named where the failure happens (a socket's error number, a GnuTLS code, a
// libcurl code, the server's reply) and the sentence is made from it once; a library's own
// wording goes to the debug log, never to the user.
#include <expected>
#include <string>
#include <string_view>

#include "mail_connection/failure_kind.hpp"

namespace mail {

// A failed step: its kind and the sentence the user reads.
struct MailFailure {
  FailureKind kind = FailureKind::Other;
  std::string text;
  // The command that makes a change had gone out when the connection broke or timed out: the
  // server may have made the change, only its answer was lost.
  bool unanswered = false;
};

template <class T>
using MailResult = std::expected<T, MailFailure>;

// The sentence of a kind that has a fixed one; Other and ServerRefused have none of their own
// and give a generic sentence.
std::string connection_failure_text(FailureKind kind);

// A failure of a kind with a fixed sentence.
MailFailure connection_failure(FailureKind kind);

// A failure worded by its maker (a server's refusal with its words, a bound that was reached).
MailFailure worded_failure(FailureKind kind, std::string text);
// A failure that is not about the server (a local check), of kind Other.
MailFailure other_failure(std::string text);

// "connection failed: " and `detail` as given, for our own failures of no known kind.
std::string connection_failed_text(std::string_view detail);

// The kind of a system error number from connecting, reading or writing a socket; Other when
// the number names none.
FailureKind socket_failure_kind(int error_number);

// For a failure of kind Other from the system: the library's own words go to the debug log
// under `step`, the user gets a sentence of ours.
MailFailure system_failure(std::string_view step, int error_number);

}  // namespace mail
