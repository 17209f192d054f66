#pragma once
// The TLS transport of IMAP sessions: a libetpan stream over GnuTLS that this program sets up
// itself, because libetpan's own cannot be given a protocol floor or a whole-handshake time
// limit, and its close waits for the server's answer to the TLS shutdown. TLS 1.2 is the
// oldest version offered. Certificates are not checked here: the session verifies the chain
// before anything but the greeting is read. Used on the engine thread.
#include <libetpan/libetpan.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "base/c_handle.hpp"
#include "base/unique_fd.hpp"
#include "mail_connection/failure_kind.hpp"

namespace mail::imap {

using StreamPtr = base::CHandle<mailstream, mailstream_close>;

// Runs the handshake over the connected `socket` until `deadline`, sending `server_name` as SNI
// when it is not empty. Later reads and writes wait at most the stream's timeout (seconds, set
// by libetpan from the session's) or `io_timeout` while none is set. A failed handshake gives
// its kind: TimedOut, ConnectionLost, TlsVersion or TlsHandshake.
std::expected<StreamPtr, FailureKind> open_tls_stream(
    base::UniqueFd socket, const std::string& server_name,
    std::chrono::steady_clock::time_point deadline, std::chrono::seconds io_timeout);

// Why the TLS transport under `low` stopped reading or writing (TimedOut or ConnectionLost);
// none while it works or when `low` is not one of these transports.
std::optional<FailureKind> tls_transport_failure(mailstream_low* low);

}  // namespace mail::imap
