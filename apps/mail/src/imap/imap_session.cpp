/*
 * Opens authenticated IMAP sessions over TLS and turns libetpan result codes into failures fit for
 * the user. open_imap_session checks the host and credential, connects over TCP under one deadline
 * while trying each resolved address, wraps the socket in a TLS stream, verifies the peer's
 * certificate chain itself, then passes the stream to start_imap_session, which bounds its reads,
 * reads the greeting and logs in by password or OAuth2. Each command is preceded by
 * ImapSession::begin so the budget counts that command's answer, and check reads the budget's
 * reached bound before the code, so a limit that cut the stream is reported as that limit and not
 * as a lost connection.
 */
#include "imap/imap_session.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "base/c_handle.hpp"
#include "base/fatal.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "base/unique_fd.hpp"
#include "imap/message_id_match.hpp"
#include "imap/tls_stream.hpp"
#include "mail_connection/connection_failure.hpp"
#include "mail_connection/host_name.hpp"
#include "mail_connection/server_text.hpp"

namespace mail::imap {
namespace {

// Used when the account stores 0 as its IMAP port.
constexpr std::uint16_t kDefaultImapsPort = 993;
// Longest piece of the server's reply text, in characters, put into a refusal's wording.
constexpr std::size_t kShownResponseChars = 200;

// A steady clock, so deadlines do not shift when the wall clock is changed.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for a non-blocking connect to finish; gives the socket's own error.
int wait_connected(int fd, std::int64_t deadline_ms) {
  // The loop repeats only when poll is interrupted by a signal; each pass recomputes the time left
  // from the fixed deadline, so interruptions never lengthen the wait.
  for (;;) {
    const std::int64_t left = deadline_ms - now_ms();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t len = sizeof error;
    // Once the socket is writable, SO_ERROR holds the connect's outcome: 0 on success, otherwise
    // the error such as ECONNREFUSED.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
  }
}

// Opens a blocking TCP connection to one of the host's addresses within `limit`.
MailResult<base::UniqueFd> connect_tcp(const std::string& address, std::uint16_t port,
                                       std::chrono::seconds limit, base::Cancellation* cancel) {
  // AF_UNSPEC lets the lookup return IPv4 and IPv6 addresses alike; they are tried in the order
  // the resolver gives.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int gai = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) {
    // EAI_SYSTEM means the real cause is in errno, so it is reported as a system failure rather
    // than an unknown host.
    if (gai == EAI_SYSTEM) return std::unexpected(system_failure("host lookup", errno));
    // Whatever the resolver says ("Temporary failure in name resolution"), the host was not
    // found.
    base::log::debug("mail::engine", "mail: IMAP host lookup failed",
                     {{"detail", ::gai_strerror(gai)}});
    return std::unexpected(connection_failure(FailureKind::HostNotFound));
  }
  // Owns the address list so freeaddrinfo runs on every return below.
  base::CHandle<addrinfo, ::freeaddrinfo> list(found);
  // One deadline for all addresses together: with a 10 s limit, a first address that takes 7 s
  // leaves 3 s for the rest.
  const std::int64_t deadline = now_ms() + limit.count() * 1000;
  // Stays the reported error only if the loop records none of its own.
  int last_error = ECONNREFUSED;
  for (addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    // Non-blocking so the connect can be bounded by poll; close-on-exec keeps the descriptor out
    // of child processes.
    base::UniqueFd socket(
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
    if (socket.get() < 0) {
      last_error = errno;
      continue;
    }
    // This watch lasts for this pass only; open_imap_session takes its own watch on the socket
    // that connects.
    const auto watch = cancel ? cancel->watch(socket.get()) : base::Cancellation::Watch{};
    int error = 0;
    if (::connect(socket.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
      // EINPROGRESS is the normal answer of a non-blocking connect; any other errno fails this
      // address at once.
      error = errno == EINPROGRESS ? wait_connected(socket.get(), deadline) : errno;
    }
    if (error == 0) {
      // Commands go out in several small writes; without this each waits for the peer's ACK.
      // A socket left non-blocking would fail libetpan's reads, so a refusal here is this
      // address's failure like a refused connect.
      const int on = 1;
      const int flags = ::fcntl(socket.get(), F_GETFL);
      if (::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 && flags >= 0 &&
          ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) == 0) {
        return socket;
      }
      // EIO is used when errno is 0, since an error of 0 would read as success.
      error = errno != 0 ? errno : EIO;
    }
    last_error = error;
    // A timeout means the shared deadline is spent, so later addresses would get no time; any
    // other error moves on to the next address.
    if (error == ETIMEDOUT) break;
  }
  // Reports the error of the last address tried.
  return std::unexpected(system_failure("IMAP connect", last_error));
}

// Copies each DER certificate the stream holds into a string; a stream without a chain gives an
// empty list, which still goes to verification.
std::vector<std::string> certificate_chain(mailstream* stream) {
  std::vector<std::string> chain;
  base::CHandle<carray, mailstream_certificate_chain_free> certs(
      mailstream_get_certificate_chain(stream));
  if (!certs) return chain;
  for (unsigned i = 0; i < carray_count(certs.get()); ++i) {
    const auto* der = static_cast<const MMAPString*>(carray_get(certs.get(), i));
    chain.emplace_back(der->str, der->len);
  }
  return chain;
}

// Login and secret of either credential kind; it holds references into the credential and must not
// outlive it.
struct Secret {
  bool oauth;
  const std::string& login;
  const std::string& value;
};

Secret secret_of(const MailCredential& credential) {
  if (const auto* password = std::get_if<MailCredential::Password>(&credential.kind))
    return {false, password->login, password->password};
  // A credential that is not a password is read as OAuth, and its access token is sent where a
  // password would be.
  const auto& oauth = std::get<MailCredential::OAuth>(credential.kind);
  return {true, oauth.login, oauth.access_token};
}

}  // namespace

// Short wording for libetpan codes; a code not listed is shown by its number.
std::string imap_code_text(int code) {
  switch (code) {
    case MAILIMAP_ERROR_STREAM:
      return "connection lost";
    case MAILIMAP_ERROR_PARSE:
      return "unreadable server response";
    case MAILIMAP_ERROR_CONNECTION_REFUSED:
      return "server refused the connection";
    case MAILIMAP_ERROR_MEMORY:
      return "out of memory";
    case MAILIMAP_ERROR_BAD_STATE:
      return "command sent in the wrong session state";
    case MAILIMAP_ERROR_FATAL:
      return "server ended the session";
    case MAILIMAP_ERROR_PROTOCOL:
      return "IMAP protocol error";
    case MAILIMAP_ERROR_DONT_ACCEPT_CONNECTION:
      return "server does not accept connections";
    case MAILIMAP_ERROR_SSL:
      return "TLS error";
    case MAILIMAP_ERROR_INVAL:
      return "invalid command argument";
    case MAILIMAP_ERROR_EXTENSION:
      return "server lacks a required extension";
    default:
      return fmt::format("IMAP error {}", code);
  }
}

// Closes a stream still attached before freeing the session, so no stream is left open.
void drop_imap_session(mailimap* session) {
  // A session that logged out has no stream left; any other is dropped as it stands.
  if (session->imap_stream != nullptr) {
    mailstream_close(session->imap_stream);
    session->imap_stream = nullptr;
  }
  mailimap_free(session);
}

// Starts the budget's count for one command's answer, sized by `size`; a session without a budget
// skips it.
void ImapSession::begin(ResponseSize size) const {
  if (budget_) budget_->start_command(size);
}

// The budget is read first because a bound that cut the stream makes libetpan report a stream or
// parse error, which would hide the real reason.
MailResult<void> ImapSession::check(int code, std::string_view command) const {
  if (code == MAILIMAP_NO_ERROR || code == MAILIMAP_NO_ERROR_AUTHENTICATED ||
      code == MAILIMAP_NO_ERROR_NON_AUTHENTICATED)
    return {};
  if (budget_) {
    const ImapLimits& bound = budget_->limits;
    switch (budget_->reached) {
      case BoundReached::None:
        break;
      case BoundReached::SessionBytes:
        return std::unexpected(other_failure(fmt::format(
            "server sent more than {} bytes in one session", bound.max_received_bytes)));
      case BoundReached::SessionTime:
      // Both a session that ran past its time and a command whose answer stalled count as a
      // timeout.
      case BoundReached::CommandStalled:
        return std::unexpected(connection_failure(FailureKind::TimedOut));
      case BoundReached::CommandBytes:
        return std::unexpected(
            other_failure(fmt::format("server sent more than {} bytes in answer to {}",
                                      budget_->command_max_bytes, command)));
      case BoundReached::UntaggedResponses:
        return std::unexpected(other_failure(fmt::format("server sent more than {} responses to {}",
                                                         bound.max_untagged_responses, command)));
      case BoundReached::SearchResults:
        return std::unexpected(other_failure(fmt::format(
            "server sent more than {} search results to {}", bound.max_search_results, command)));
      case BoundReached::MalformedResponse:
        return std::unexpected(other_failure(imap_code_text(MAILIMAP_ERROR_PARSE)));
      case BoundReached::ResponseItems:
        return std::unexpected(other_failure(fmt::format(
            "server sent more than {} items in answer to {}", bound.max_response_items, command)));
    }
  }
  // The transport knows why it stopped: a wait that ran out, or a server that went away.
  if (code == MAILIMAP_ERROR_STREAM)
    return std::unexpected(connection_failure(budget_ && budget_->transport_failure
                                                  ? *budget_->transport_failure
                                                  : FailureKind::ConnectionLost));
  // Codes past the transport ones mean the server answered NO or BAD to the command.
  if (code >= MAILIMAP_ERROR_APPEND && code != MAILIMAP_ERROR_INVAL &&
      code != MAILIMAP_ERROR_EXTENSION && code != MAILIMAP_ERROR_SSL &&
      code != MAILIMAP_ERROR_MEMORY) {
    // The server's words reach the status line and logs: without control characters, and cut.
    const char* said = session_->imap_response;
    // Worded as "<command> failed: <server text>", for example "LOGIN failed: Invalid
    // credentials"; an absent or empty reply text gives "no reason given".
    return std::unexpected(worded_failure(
        FailureKind::ServerRefused,
        fmt::format("{} failed: {}", command,
                    said != nullptr && *said != 0 ? display_text(said, kShownResponseChars)
                                                  : "no reason given")));
  }
  // A server that will not take connections counts as a refusal, like a NO answer.
  if (code == MAILIMAP_ERROR_DONT_ACCEPT_CONNECTION)
    return std::unexpected(worded_failure(FailureKind::ServerRefused, imap_code_text(code)));
  // The remaining codes are faults of the client side or transport, worded by imap_code_text.
  return std::unexpected(other_failure(imap_code_text(code)));
}

// Sends CAPABILITY before asking libetpan about `name`; a failed command reads as the capability
// being absent, and the returned list is freed at once since the check reads the session itself.
bool ImapSession::has_capability(const char* name) {
  mailimap_capability_data* data = nullptr;
  begin();
  if (mailimap_capability(session_.get(), &data) != MAILIMAP_NO_ERROR) return false;
  mailimap_capability_data_free(data);
  return mailimap_has_extension(session_.get(), name) != 0;
}

// begin runs first so the budget bounds the server's answer to LOGOUT; its result is ignored,
// since nothing is left to do with the session either way.
void ImapSession::logout() noexcept {
  begin();
  mailimap_logout(session_.get());
}

MailResult<ImapSession> open_imap_session(const StoredConfig& account,
                                          const MailCredential& credential,
                                          const zelk_net::TlsConfig& tls,
                                          const ImapLimits& limits) {
  const std::string host(base::unicode::trim(account.imap_host));
  if (host.empty()) return std::unexpected(other_failure("no IMAP host"));
  const Secret secret = secret_of(credential);
  // Both travel inside a command line; a line break would end it and start another command.
  if (!is_protocol_safe(secret.login) || !is_protocol_safe(secret.value))
    return std::unexpected(other_failure("login or password contains a line break or NUL byte"));
  // A stored port of 0 means the default IMAPS port.
  const std::uint16_t port = account.imap_port == 0 ? kDefaultImapsPort : account.imap_port;

  // The address to dial comes from the TLS configuration; having none reads as an unknown host.
  auto address = tls.connect_address(host);
  if (!address) return std::unexpected(connection_failure(FailureKind::HostNotFound));
  // One limit for the TCP connection and the TLS handshake together.
  const auto connect_deadline = std::chrono::steady_clock::now() + limits.connect;
  // A shutdown in progress stops the work before any network traffic.
  if (limits.cancel && limits.cancel->cancelled())
    return std::unexpected(
        other_failure(connection_failed_text("the mail engine is shutting down")));
  auto socket = connect_tcp(*address, port, limits.connect, limits.cancel.get());
  if (!socket) return std::unexpected(std::move(socket.error()));
  // Held until keep_watch hands it to the session, so any failure before then drops it with the
  // socket.
  auto watch = limits.cancel ? limits.cancel->watch(socket->get()) : base::Cancellation::Watch{};

  std::string server_name;
  // An IP literal is passed with an empty server name and skips the host name rules; a name must
  // pass them first.
  if (!ip_literal(host)) {
    if (auto valid = check_host_name(host, kImapHostRules); !valid)
      return std::unexpected(
          other_failure(fmt::format("invalid IMAP host name: {}", valid.error())));
    server_name = host;
  }

  auto stream =
      open_tls_stream(std::move(*socket), server_name, connect_deadline, limits.operation);
  if (!stream) return std::unexpected(connection_failure(stream.error()));

  // libetpan does not check the peer; nothing but the handshake has happened before this passes.
  if (auto verified = zelk_net::verify_peer_chain(certificate_chain(stream->get()), host, tls);
      !verified) {
    base::log::debug("mail::engine", "mail: IMAP server certificate refused",
                     {{"detail", verified.error().detail}});
    // A certificate for another host gets its own kind; every other refusal counts as a
    // certificate failure.
    return std::unexpected(
        connection_failure(verified.error().reason == zelk_net::PeerRefusal::Reason::WrongHost
                               ? FailureKind::HostNameMismatch
                               : FailureKind::Certificate));
  }
  // The stream is released here because start_imap_session owns it from then on, on success and
  // failure alike.
  auto session = start_imap_session(stream->release(), credential, limits);
  if (session) session->keep_watch(std::move(watch));
  return session;
}

MailResult<ImapSession> start_imap_session(mailstream* stream, const MailCredential& credential,
                                           const ImapLimits& limits) {
  // Owned from the start so every early return below closes the stream.
  StreamPtr owned(stream);
  const Secret secret = secret_of(credential);
  // Checked here too, since this entry takes a stream directly and skips open_imap_session.
  if (!is_protocol_safe(secret.login) || !is_protocol_safe(secret.value))
    return std::unexpected(other_failure("login or password contains a line break or NUL byte"));
  // Reads are bounded before any byte of the greeting arrives.
  auto budget = bound_stream_reads(owned.get(), limits);
  ImapSession session(mailimap_new(0, nullptr), limits, std::move(budget));
  if (!session.raw()) base::fatal("mailimap_new");
  // libetpan's timeout is set in whole seconds from the operation limit.
  mailimap_set_timeout(session.raw(), static_cast<time_t>(limits.operation.count()));
  session.begin();
  // Ownership of the stream passes to the session here.
  const int greeting = mailimap_connect(session.raw(), owned.release());
  if (auto ok = session.check(greeting, "greeting"); !ok) return std::unexpected(ok.error());

  session.begin();
  const int signed_in =
      secret.oauth
          ? mailimap_oauth2_authenticate(session.raw(), secret.login.c_str(), secret.value.c_str())
          : mailimap_login(session.raw(), secret.login.c_str(), secret.value.c_str());
  // Only a ServerRefused failure becomes an Authentication failure; timeouts, lost connections and
  // limits keep their own kind.
  if (auto ok = session.check(signed_in, secret.oauth ? "AUTHENTICATE" : "LOGIN"); !ok) {
    // The server's refusal of the login is a refused credential, whatever its words.
    if (ok.error().kind != FailureKind::ServerRefused) return std::unexpected(ok.error());
    base::log::debug("mail::engine", "mail: IMAP login refused", {{"detail", ok.error().text}});
    return std::unexpected(connection_failure(FailureKind::Authentication));
  }
  return session;
}

}  // namespace mail::imap
