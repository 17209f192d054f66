#include "imap/tls_stream.hpp"

#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/fatal.hpp"
#include "base/log.hpp"

namespace mail::imap {
namespace {

using Clock = std::chrono::steady_clock;

// Version 1.0 and 1.1 are gone from the offer, so a server that knows nothing newer fails the
// handshake before any credential could be sent.
constexpr const char* kPriority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";

struct TlsTransport {
  base::UniqueFd socket;
  // Declared before the session, so that the session goes first.
  base::CHandle<gnutls_certificate_credentials_st, gnutls_certificate_free_credentials> credentials;
  base::CHandle<gnutls_session_int, gnutls_deinit> session;
  std::chrono::seconds io_timeout;
  // Set by the first failed or timed-out read or write. libetpan reads again after a failure,
  // which would wait a second full timeout on a server already found silent.
  std::optional<FailureKind> broken;
};

TlsTransport* transport(mailstream_low* low) {
  return static_cast<TlsTransport*>(low->data);
}

// Waits until the socket is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

Clock::time_point io_deadline(mailstream_low* low) {
  const std::chrono::seconds wait =
      low->timeout != 0 ? std::chrono::seconds(low->timeout) : transport(low)->io_timeout;
  return Clock::now() + wait;
}

// A record layer error mid-session: the peer went away or broke the stream, which for the
// user is the same lost connection. GnuTLS's words are kept for the debug log.
ssize_t broken_by(TlsTransport* t, FailureKind kind, ssize_t code) {
  if (code < 0)
    base::log::debug("mail::engine", "mail: IMAP TLS stream broke",
                     {{"detail", gnutls_strerror(static_cast<int>(code))}});
  t->broken = kind;
  return -1;
}

ssize_t tls_read(mailstream_low* low, void* buffer, size_t count) {
  TlsTransport* t = transport(low);
  if (t->broken) return -1;
  const auto deadline = io_deadline(low);
  for (;;) {
    if (gnutls_record_check_pending(t->session.get()) == 0 &&
        !wait_ready(t->socket.get(), POLLIN, deadline))
      return broken_by(t, FailureKind::TimedOut, 0);
    const ssize_t n = gnutls_record_recv(t->session.get(), buffer, count);
    if (n == 0) t->broken = FailureKind::ConnectionLost;  // an orderly close, said once
    if (n >= 0) return n;
    if (n != GNUTLS_E_AGAIN && n != GNUTLS_E_INTERRUPTED)
      return broken_by(t, FailureKind::ConnectionLost, n);
  }
}

ssize_t tls_write(mailstream_low* low, const void* buffer, size_t count) {
  TlsTransport* t = transport(low);
  if (t->broken) return -1;
  const auto deadline = io_deadline(low);
  const char* at = static_cast<const char*>(buffer);
  size_t left = count;
  while (left > 0) {
    const ssize_t n = gnutls_record_send(t->session.get(), at, left);
    if (n > 0) {
      at += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n != GNUTLS_E_AGAIN && n != GNUTLS_E_INTERRUPTED)
      return broken_by(t, FailureKind::ConnectionLost, n);
    if (!wait_ready(t->socket.get(), POLLOUT, deadline))
      return broken_by(t, FailureKind::TimedOut, 0);
  }
  return static_cast<ssize_t>(count);
}

int tls_close(mailstream_low* low) {
  TlsTransport* t = transport(low);
  // One try at telling the server, never a wait for its answer: a silent server must not hold
  // the engine a second time after the command that found it silent.
  if (t->socket.valid() && !t->broken) gnutls_bye(t->session.get(), GNUTLS_SHUT_WR);
  t->socket.reset();
  return 0;
}

int tls_get_fd(mailstream_low* low) {
  return transport(low)->socket.get();
}

void tls_free(mailstream_low* low) {
  delete transport(low);
  low->data = nullptr;
  std::free(low);  // allocated by mailstream_low_new
}

void tls_cancel(mailstream_low*) {}

struct mailstream_cancel* tls_get_cancel(mailstream_low*) {
  return nullptr;
}

// The peer's chain, leaf first, as libetpan hands it out (DER in MMAPStrings).
carray* tls_certificate_chain(mailstream_low* low) {
  unsigned count = 0;
  const gnutls_datum_t* certs = gnutls_certificate_get_peers(transport(low)->session.get(), &count);
  if (certs == nullptr) return nullptr;
  carray* chain = carray_new(count == 0 ? 1 : count);
  if (chain == nullptr) base::fatal("carray_new");
  for (unsigned i = 0; i < count; ++i) {
    MMAPString* der =
        mmap_string_new_len(reinterpret_cast<const char*>(certs[i].data), certs[i].size);
    if (der == nullptr || carray_add(chain, der, nullptr) != 0) base::fatal("certificate chain");
  }
  return chain;
}

int tls_no_idle(mailstream_low*) {
  return -1;
}

mailstream_low_driver tls_driver = {
    tls_read,    tls_write,   tls_close,      tls_get_fd,
    tls_free,    tls_cancel,  tls_get_cancel, tls_certificate_chain,
    tls_no_idle, tls_no_idle, tls_no_idle,
};

// What a failed handshake says about the server. A server that knows no version we offer
// answers with a protocol_version alert, or with a hello of an old version.
FailureKind handshake_failure(gnutls_session_t session, int code) {
  base::log::debug("mail::engine", "mail: IMAP TLS handshake failed",
                   {{"detail", gnutls_strerror(code)}});
  switch (code) {
    case GNUTLS_E_UNSUPPORTED_VERSION_PACKET:
      return FailureKind::TlsVersion;
    case GNUTLS_E_FATAL_ALERT_RECEIVED:
      return gnutls_alert_get(session) == GNUTLS_A_PROTOCOL_VERSION ? FailureKind::TlsVersion
                                                                    : FailureKind::TlsHandshake;
    case GNUTLS_E_PREMATURE_TERMINATION:
    case GNUTLS_E_PULL_ERROR:
    case GNUTLS_E_PUSH_ERROR:
      return FailureKind::ConnectionLost;
    default:
      return FailureKind::TlsHandshake;
  }
}

}  // namespace

std::optional<FailureKind> tls_transport_failure(mailstream_low* low) {
  if (low == nullptr || low->driver != &tls_driver) return std::nullopt;
  return transport(low)->broken;
}

std::expected<StreamPtr, FailureKind> open_tls_stream(base::UniqueFd socket,
                                                      const std::string& server_name,
                                                      Clock::time_point deadline,
                                                      std::chrono::seconds io_timeout) {
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0)
    return std::unexpected(FailureKind::Other);

  auto t = std::make_unique<TlsTransport>();
  t->io_timeout = io_timeout;
  gnutls_session_t session = nullptr;
  if (gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL) != GNUTLS_E_SUCCESS)
    base::fatal("gnutls_init");
  t->session.reset(session);
  gnutls_certificate_credentials_t credentials = nullptr;
  if (gnutls_certificate_allocate_credentials(&credentials) != GNUTLS_E_SUCCESS)
    base::fatal("gnutls_certificate_allocate_credentials");
  t->credentials.reset(credentials);
  if (gnutls_priority_set_direct(session, kPriority, nullptr) != GNUTLS_E_SUCCESS ||
      gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials) != GNUTLS_E_SUCCESS)
    base::fatal("TLS session setup");
  // RFC 6066 3: literal IP addresses are not sent as a server name.
  if (!server_name.empty() && gnutls_server_name_set(session, GNUTLS_NAME_DNS, server_name.data(),
                                                     server_name.size()) != GNUTLS_E_SUCCESS)
    return std::unexpected(FailureKind::TlsHandshake);
  gnutls_transport_set_int(session, socket.get());

  // The deadline covers the whole handshake: a server that trickles its bytes cannot stretch
  // it one read timeout at a time.
  for (;;) {
    const int r = gnutls_handshake(session);
    if (r == GNUTLS_E_SUCCESS) break;
    if (r != GNUTLS_E_AGAIN && r != GNUTLS_E_INTERRUPTED)
      return std::unexpected(handshake_failure(session, r));
    const short events = gnutls_record_get_direction(session) == 1 ? POLLOUT : POLLIN;
    if (!wait_ready(socket.get(), events, deadline)) return std::unexpected(FailureKind::TimedOut);
  }

  t->socket = std::move(socket);
  mailstream_low* low = mailstream_low_new(t.get(), &tls_driver);
  if (low == nullptr) base::fatal("mailstream_low_new");
  t.release();  // the low stream owns it now
  StreamPtr stream(mailstream_new(low, 8192));
  if (!stream) base::fatal("mailstream_new");
  return stream;
}

}  // namespace mail::imap
