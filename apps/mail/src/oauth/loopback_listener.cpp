/*
 * Receives the browser's OAuth redirect on 127.0.0.1. bind_loopback_listener opens the socket at a
 * port the system picks; wait_for_redirect makes it non-blocking and polls it until a code, an
 * error, the deadline or cancellation. Each accepted connection is owned by Connection, read once,
 * cut to its first line for parse_redirect_request, and answered through write_redirect_reply
 * before the next accept.
 */
#include "oauth/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "mail_connection/server_text.hpp"
#include "oauth/redirect_request.hpp"

namespace mail::oauth {
namespace {

// Each connection gets one recv of at most this many bytes, so the request line must arrive within
// it.
constexpr std::size_t kRequestBytes = 4096;
// This is the sleep between polls when no connection is pending. It bounds how late the deadline
// and cancellation are noticed.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr auto kConnectionTimeout = std::chrono::seconds(2);
// Longer error values are cut; the rest is of no use to the user.
constexpr std::size_t kShownErrorChars = 100;

// Owns one accepted socket. Its destructor half-closes and drains the socket before the fd_ member
// is destroyed.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // Unread request bytes at close would make the kernel reset the connection, and the browser
  // might then drop the page it was sent: take what already arrived first.
  ~Connection() {
    ::shutdown(fd_.get(), SHUT_WR);
    char sink[4096];
    // Makes at most 16 non-blocking reads of 4096 bytes, 64 KiB in all. Draining stops early at
    // the first read that finds nothing, fails or sees end of stream.
    for (int i = 0; i < 16 && ::recv(fd_.get(), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  int fd() const { return fd_.get(); }

 private:
  base::UniqueFd fd_;
};

// Repairs the UTF-8 first, then keeps the text up to the first LF and drops one trailing CR. "GET
// /oauth?code=a HTTP/1.1\r\nHost: …" gives "GET /oauth?code=a HTTP/1.1".
std::string first_line(const char* data, std::size_t size) {
  const std::string text = base::utf8::repair(std::string_view(data, size));
  std::string_view line(text);
  const std::size_t end = line.find('\n');
  if (end != std::string_view::npos) line = line.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

// Without both timeouts a peer that connects and stays silent would hold the sign-in past its
// time limit, so a refusal is a failure.
std::expected<void, std::string> set_timeouts(int fd) {
  timeval timeout{};
  timeout.tv_sec = kConnectionTimeout.count();
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
    return std::unexpected(
        fmt::format("could not set the sign-in connection's timeout: {}", std::strerror(errno)));
  }
  return {};
}

}  // namespace

std::expected<LoopbackListener, std::string> bind_loopback_listener() {
  const auto failed = [](int error) {
    return std::unexpected(fmt::format("could not bind loopback: {}", std::strerror(error)));
  };
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed(errno);
  // The listener takes the descriptor right after socket(), so each later early return disposes of
  // it along with the listener.
  LoopbackListener listener(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system pick a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return failed(errno);
  if (::listen(fd, 8) != 0) return failed(errno);
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return failed(errno);
  }
  listener.port_ = ntohs(address.sin_port);
  return listener;
}

std::string loopback_redirect_uri(std::uint16_t port) {
  return fmt::format("http://127.0.0.1:{}/oauth", port);
}

void write_redirect_reply(int connection_fd, std::string_view message) {
  const std::string reply = redirect_reply(message);
  std::size_t sent = 0;
  // Sends until the whole reply is out. MSG_NOSIGNAL stops a browser that has already closed from
  // raising SIGPIPE, and an error or a zero-byte send simply ends the loop.
  while (sent < reply.size()) {
    const ssize_t n = ::send(connection_fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::expected<std::string, std::string> wait_for_redirect(const LoopbackListener& listener,
                                                          std::string_view expected_state,
                                                          std::chrono::milliseconds time_limit,
                                                          const base::Cancellation* cancel,
                                                          const RedirectCodeStep& with_code) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + time_limit;
  // Once the listener is non-blocking, accept returns at once, so the deadline and cancellation
  // are checked every poll interval. The flag stays set on the listener after this function
  // returns.
  const int flags = ::fcntl(listener.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  // An empty expected state would let a request without one through.
  const auto state_matches = [&](const std::string& state) {
    return !expected_state.empty() && state == expected_state;
  };

  for (;;) {
    if (Clock::now() >= deadline) {
      return std::unexpected("timed out waiting for the sign-in redirect");
    }
    if (cancel && cancel->cancelled()) return std::unexpected("sign-in cancelled");
    // On Linux, accept4 without SOCK_NONBLOCK gives a blocking socket. The recv below therefore
    // waits up to the 2 s receive timeout, which can run past the deadline.
    const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        std::this_thread::sleep_for(kPollInterval);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    // Built before set_timeouts so the socket is still shut down and drained when that call fails.
    const Connection connection(fd);
    if (auto timed = set_timeouts(fd); !timed) return std::unexpected(std::move(timed.error()));
    char buffer[kRequestBytes] = {};
    // A closed or timed-out connection gives an empty line, which parses to none and gets the
    // waiting page.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    const std::string line = first_line(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);

    const auto request = parse_redirect_request(line);
    if (!request) {
      // Requests without a code or an error, such as an icon request, are answered and the wait
      // goes on.
      write_redirect_reply(fd, kReplyWaiting);
      continue;
    }
    if (const auto* error = std::get_if<RedirectError>(&*request)) {
      if (!state_matches(error->state)) {
        write_redirect_reply(fd, kReplyStateMismatch);
        return std::unexpected("authorization state mismatch (possible CSRF)");
      }
      write_redirect_reply(fd, kReplyFailed);
      return std::unexpected(
          fmt::format("authorization denied: {}", display_text(error->error, kShownErrorChars)));
    }
    const auto& code = std::get<RedirectCode>(*request);
    if (!state_matches(code.state)) {
      write_redirect_reply(fd, kReplyStateMismatch);
      return std::unexpected("authorization state mismatch (possible CSRF)");
    }
    if (with_code) {
      if (auto done = with_code(code.code); !done) {
        write_redirect_reply(fd, kReplyFailed);
        return std::unexpected(std::move(done.error()));
      }
    }
    write_redirect_reply(fd, kReplySignedIn);
    return code.code;
  }
}

}  // namespace mail::oauth
