#pragma once
// A stand-in for the user's browser in the sign-in tests: plain HTTP requests to the loopback
// listener, and an opener that follows the authorization URL's redirect_uri like a browser would
// once the user has agreed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "net/browser.hpp"
#include "net/form_encoding.hpp"

namespace oauth_test {

inline int connect_to(const char* address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends `request` to 127.0.0.1:`port` and gives the whole answer.
inline std::string send_request(std::uint16_t port, const std::string& request) {
  const int fd = connect_to("127.0.0.1", port);
  if (fd < 0) return "<connect failed>";
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

inline std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}

// Reads state and redirect_uri from the URL it is asked to open, then (on its own thread)
// requests `before` targets and finally the redirect with `code`.
class ScriptedBrowser {
 public:
  std::string code = "4/code-xyz";
  std::vector<std::string> before;
  std::string opened_url;
  std::vector<std::string> replies;

  zelk_net::BrowserOpener opener() {
    return [this](const std::string& url) -> std::expected<void, std::string> {
      opened_url = url;
      std::string state;
      std::string redirect_uri;
      for (const auto& [key, value] :
           zelk_net::parse_form_query(std::string_view(url).substr(url.find('?') + 1))) {
        if (key == "state") state = value;
        if (key == "redirect_uri") redirect_uri = value;
      }
      const std::string prefix = "http://127.0.0.1:";
      if (!redirect_uri.starts_with(prefix)) return std::unexpected("odd redirect_uri");
      const std::size_t slash = redirect_uri.find('/', prefix.size());
      const auto port =
          static_cast<std::uint16_t>(std::stoi(redirect_uri.substr(prefix.size(), slash)));
      std::vector<std::string> targets = before;
      targets.push_back(redirect_uri.substr(slash) + "?code=" + zelk_net::encode_component(code) +
                        "&state=" + zelk_net::encode_component(state));
      thread_ = std::jthread([this, port, targets] {
        for (const auto& target : targets) replies.push_back(send_request(port, get(target)));
      });
      return {};
    };
  }

  // Waits until every request was answered.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::jthread thread_;
};

}  // namespace oauth_test
