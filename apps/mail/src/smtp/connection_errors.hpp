#pragma once
// Turns the text of a connection, TLS or authentication failure (from libcurl, libetpan, GnuTLS
// or the system) into the sentence the user sees. Shared by IMAP, SMTP and account
// verification; any thread.
#include <string>
#include <string_view>

namespace mail {

// The first matching group wins (authentication, certificate, refused, timeout, host lookup,
// unreachable); matching ignores ASCII case. No match: "connection failed: " and the text as
// given.
std::string friendly_connection_error(std::string_view text);

}  // namespace mail
