#pragma once
// The blocking HTTP(S) client of the program (discovery, OAuth token endpoints, images). One
// call is one request on the calling thread; it never runs on the interface thread. TLS is
// always verified (TLS 1.2 or newer); only http and https URLs are fetched; a redirect of a GET
// is followed only to https, at most five times, and so an https request never falls back to
// plain http; a redirect of a form POST is never followed. Bodies are read
// into a size cap and the whole request, redirects included, shares one time limit.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "net/form_encoding.hpp"
#include "net/tls_config.hpp"

namespace zelk_net::http {

struct ClientOptions {
  TlsConfig tls;
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::string user_agent = "ZelkMail/0.1";
  std::size_t max_body_bytes = 1024 * 1024;
  // Set by another thread to abandon a running request; may be null.
  const std::atomic<bool>* cancel = nullptr;
};

// An extra request header. Refused at request time when the name is not an RFC 9110 token or
// the value holds CR, LF or NUL, so that no header can split the request.
struct Header {
  std::string name;
  std::string value;
};

struct Response {
  long status = 0;
  std::string content_type;
  // The URL that gave this answer, after redirects.
  std::string final_url;
  std::string body;
};

class BlockingClient {
 public:
  // Fails when the options cannot work (no timeout, an unreadable CA file, a cap of zero).
  static std::expected<BlockingClient, std::string> build(ClientOptions options);

  std::expected<Response, std::string> get(std::string_view url,
                                           std::span<const Header> headers = {}) const;
  // POSTs `form` as an application/x-www-form-urlencoded body.
  std::expected<Response, std::string> post_form(std::string_view url,
                                                 std::span<const FormPair> form) const;

  const ClientOptions& options() const { return options_; }

 private:
  explicit BlockingClient(ClientOptions options) : options_(std::move(options)) {}
  std::expected<Response, std::string> perform(std::string_view url, const std::string* body,
                                               std::span<const Header> headers) const;

  ClientOptions options_;
};

// The builder of the client with everything left at its defaults but the total time limit.
std::expected<BlockingClient, std::string> blocking_client(std::chrono::milliseconds total_timeout,
                                                           TlsConfig tls = {});

}  // namespace zelk_net::http
