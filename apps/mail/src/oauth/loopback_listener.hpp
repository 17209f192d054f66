#pragma once
// The listener on 127.0.0.1 that receives the browser's redirect after sign-in. It lives inside
// one sign-in attempt on the engine thread; each connection is answered and closed before the
// next one is accepted.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/cancellation.hpp"
#include "base/unique_fd.hpp"

namespace mail::oauth {

class LoopbackListener {
 public:
  int fd() const { return fd_.get(); }
  std::uint16_t port() const { return port_; }

 private:
  friend std::expected<LoopbackListener, std::string> bind_loopback_listener();
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  base::UniqueFd fd_;
  std::uint16_t port_ = 0;
};

// Binds 127.0.0.1 only, at a port the system picks. Fails with the system's error text.
std::expected<LoopbackListener, std::string> bind_loopback_listener();

// "http://127.0.0.1:<port>/oauth"
std::string loopback_redirect_uri(std::uint16_t port);

// What is done with the code while the browser waits for its page: the page says signed in only
// when this succeeded, and its failure is the sign-in's.
using RedirectCodeStep = std::function<std::expected<void, std::string>(const std::string& code)>;

// Waits for the redirect carrying the authorization code for `expected_state`, answering every
// request with a page. Ends at the first request carrying a code or an error, or at the time
// limit, or when `cancel` is cancelled. An error is believed only with the expected state: any
// page may send the browser here.
std::expected<std::string, std::string> wait_for_redirect(
    const LoopbackListener& listener, std::string_view expected_state,
    std::chrono::milliseconds time_limit, const base::Cancellation* cancel = nullptr,
    const RedirectCodeStep& with_code = {});

// Sends the reply page to a connection; failures are ignored (the outcome no longer depends on
// the browser).
void write_redirect_reply(int connection_fd, std::string_view message);

}  // namespace mail::oauth
