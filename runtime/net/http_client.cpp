/*
 * Sends blocking GET and form-POST requests through libcurl, following redirects itself.
 * BlockingClient::build validates the options once; get and post_form both reach perform, which
 * loops over hops under one overall deadline. Each hop parses and checks its URL, builds a fresh
 * easy handle with the remaining time, TLS verification from TlsConfig, a size-capped body sink
 * and the cancel flag, then either returns the response or takes the redirect target and goes
 * round again. Header lines are built once before the loop and shared by every hop.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/c_handle.hpp"
#include "net/curl_global.hpp"
#include "net/curl_handles.hpp"
#include "net/curl_tls.hpp"

namespace zelk_net::http {
namespace {

// Hops count from 0, and a redirect answered at hop 5 is refused, so at most 5 redirects are
// followed.
constexpr int kMaxRedirects = 5;

using Url = base::CHandle<CURLU, curl_url_cleanup>;

// The parts of a URL that perform checks or uses for its resolve entry; the port is text, e.g.
// "443" for an https URL that names none.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};

// Control characters are refused before parsing, space not among them; CURLU_NON_SUPPORT_SCHEME
// lets any scheme parse so the scheme check below can name it in its own message.
std::expected<UrlParts, std::string> split_url(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return std::unexpected("URL contains a control character");
    }
  }
  Url url(curl_url());
  if (!url) return std::unexpected("out of memory");
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::unexpected("invalid URL");
  }
  UrlParts parts;
  // Copies one part out; the handle frees libcurl's string on every return path.
  const auto take = [&](CURLUPart part, std::string& out, unsigned flags) {
    char* raw = nullptr;
    const CURLUcode got = curl_url_get(url.get(), part, &raw, flags);
    const base::CHandle<char, curl_free> value(raw);
    if (got != CURLUE_OK || value == nullptr) return false;
    out = value.get();
    return true;
  };
  if (!take(CURLUPART_SCHEME, parts.scheme, 0)) return std::unexpected("invalid URL");
  if (parts.scheme != "http" && parts.scheme != "https") {
    return std::unexpected(fmt::format("unsupported URL scheme: {}", parts.scheme));
  }
  if (!take(CURLUPART_HOST, parts.host, 0) || parts.host.empty()) {
    return std::unexpected("URL has no host");
  }
  // With CURLU_DEFAULT_PORT a URL without a port gets its scheme's default.
  if (!take(CURLUPART_PORT, parts.port, CURLU_DEFAULT_PORT)) return std::unexpected("invalid URL");
  return parts;
}

// Per-hop state reached by both callbacks through their user pointers; body never grows past cap.
struct Transfer {
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
  const std::atomic<bool>* cancel = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // body.size() never exceeds cap, so the subtraction cannot wrap, and unlike body.size() + bytes
  // it cannot overflow; e.g. cap 10, 8 bytes held, a 3-byte chunk: 3 > 2, so it is refused.
  if (bytes > transfer->cap - transfer->body.size()) {
    transfer->over_cap = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  transfer->body.append(data, bytes);
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const Transfer*>(user);
  // Nonzero makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which is how a cancel set
  // mid-transfer stops it.
  return transfer->cancel != nullptr && transfer->cancel->load() ? 1 : 0;
}

// Only these codes are followed; any other status, 300 and 304 included, comes back as a response.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// RFC 9110 5.6.2: tchar.
bool is_token_character(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The headers as libcurl lines. An empty value is written "name;", libcurl's form for sending
// the header with nothing after the colon ("name:" would remove it instead).
std::expected<CurlList, std::string> header_lines(std::span<const Header> headers) {
  CurlList lines;
  for (const Header& header : headers) {
    if (header.name.empty() ||
        !std::all_of(header.name.begin(), header.name.end(), is_token_character)) {
      return std::unexpected("request header name is not a token");
    }
    // CR, LF or NUL would end the header line early and let the rest pass as another header; all
    // other bytes are allowed.
    if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return std::unexpected(
          fmt::format("request header {} contains a control character", header.name));
    }
    // e.g. name "X-A" with value "1" gives "X-A: 1", with an empty value "X-A;".
    const std::string line =
        header.value.empty() ? header.name + ";" : fmt::format("{}: {}", header.name, header.value);
    if (!append_line(lines, line)) return std::unexpected("out of memory");
  }
  return lines;
}

bool cancelled(const ClientOptions& options) {
  return options.cancel != nullptr && options.cancel->load();
}

}  // namespace

// Validates once so perform can rely on it: a positive time limit, a nonzero body cap, some source
// of trust, a readable extra CA file, and a user agent that cannot break its header line.
std::expected<BlockingClient, std::string> BlockingClient::build(ClientOptions options) {
  // Must run before any easy handle exists, here or in perform.
  ensure_curl_initialized();
  if (options.total_timeout <= std::chrono::milliseconds::zero()) {
    return std::unexpected("HTTP client needs a positive time limit");
  }
  if (options.max_body_bytes == 0) return std::unexpected("HTTP client needs a body size limit");
  if (!options.tls.use_system_trust && options.tls.extra_ca_file.empty()) {
    return std::unexpected("HTTP client has no trusted certificates");
  }
  if (!options.tls.extra_ca_file.empty() && access(options.tls.extra_ca_file.c_str(), R_OK) != 0) {
    return std::unexpected(
        fmt::format("could not read CA file {}", options.tls.extra_ca_file.string()));
  }
  for (const char c : options.user_agent) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return std::unexpected("user agent contains a control character");
    }
  }
  return BlockingClient(std::move(options));
}

std::expected<Response, std::string> BlockingClient::get(std::string_view url,
                                                         std::span<const Header> headers) const {
  // A null post body marks a GET.
  return perform(url, nullptr, headers);
}

std::expected<Response, std::string> BlockingClient::post_form(
    std::string_view url, std::span<const FormPair> form) const {
  // With no extra headers, libcurl sends POSTFIELDS as application/x-www-form-urlencoded.
  const std::string body = encode_form(form);
  return perform(url, &body, {});
}

std::expected<Response, std::string> BlockingClient::perform(
    std::string_view first_url, const std::string* post_body,
    std::span<const Header> headers) const {
  using Clock = std::chrono::steady_clock;
  // One deadline for every hop: each gets only what is left of total_timeout.
  const auto deadline = Clock::now() + options_.total_timeout;
  // Built once and reused by every hop; the list must outlive each curl_easy_perform, since
  // libcurl reads it without copying.
  auto extra_headers = header_lines(headers);
  if (!extra_headers) return std::unexpected(extra_headers.error());
  std::string url(first_url);

  for (int hop = 0;; ++hop) {
    if (cancelled(options_)) return std::unexpected("request cancelled");
    auto parts = split_url(url);
    if (!parts) return std::unexpected(parts.error());
    // Only the first URL may be plain http; every redirect target must be https.
    if (hop > 0 && parts->scheme != "https") {
      return std::unexpected(fmt::format("refused redirect to a non-https URL ({})", parts->host));
    }
    auto address = options_.tls.connect_address(parts->host);
    if (!address) return std::unexpected(address.error());

    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining <= std::chrono::milliseconds::zero()) {
      return std::unexpected(fmt::format("request to {} timed out", parts->host));
    }

    CurlEasy easy(curl_easy_init());
    if (!easy) return std::unexpected("out of memory");
    CURL* h = easy.get();
    // libcurl writes its message here during perform; it stays empty when no message is given.
    char error_text[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.cap = options_.max_body_bytes;
    transfer.cancel = options_.cancel;

    CurlList resolve;
    // A "host:port:address" entry makes libcurl connect to the address from connect_address
    // instead of resolving the name, while TLS still checks the URL's host.
    if (!options_.tls.host_map.empty()) {
      const std::string entry = fmt::format("{}:{}:{}", parts->host, parts->port, *address);
      if (!append_line(resolve, entry)) return std::unexpected("out of memory");
    }

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for its timeouts, which do not work across threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are followed here, one hop at a time, so that each target passes the same
    // scheme and host checks as the first URL.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The whole-transfer limit is what is left of the deadline; the connect limit is the smaller
    // of that and connect_timeout.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(remaining, options_.connect_timeout).count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    apply_tls_verification(h, options_.tls);
    if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
    if (*extra_headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, extra_headers->get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // Progress callbacks run only with this off; without it a cancel would be seen only between
    // hops.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (post_body != nullptr) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->c_str());
      // libcurl does not copy POSTFIELDS, so the body must stay alive through perform; the
      // explicit size spares libcurl a strlen.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    }

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
      // Checked first because the refused write surfaces only as a generic write error code.
      if (transfer.over_cap) {
        return std::unexpected(fmt::format("response from {} is larger than {} bytes", parts->host,
                                           options_.max_body_bytes));
      }
      if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected("request cancelled");
      if (code == CURLE_OPERATION_TIMEDOUT) {
        return std::unexpected(fmt::format("request to {} timed out", parts->host));
      }
      // Prefers libcurl's detailed message to the generic text for the code.
      const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
      return std::unexpected(fmt::format("request to {} failed: {}", parts->host, detail));
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    // With following off, libcurl still reports where a redirect leads, as an absolute URL
    // resolved against the current one.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (is_redirect(status) && location != nullptr) {
      // A form POST carries credentials (a refresh token, an authorization code): a 307 or 308
      // would send them on to another host, and any other redirect turns the call into a GET
      // that cannot give the answer asked for.
      if (post_body != nullptr) {
        return std::unexpected(
            fmt::format("refused to follow a redirect of a form POST from {}", parts->host));
      }
      if (hop == kMaxRedirects) return std::unexpected("too many redirects");
      // The next hop starts over with a new handle and all the checks, under the same deadline.
      url = location;
      continue;
    }

    Response response;
    response.status = status;
    const char* content_type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type != nullptr) response.content_type = content_type;
    // The URL of the last hop, after any redirects.
    response.final_url = url;
    response.body = std::move(transfer.body);
    return response;
  }
}

std::expected<BlockingClient, std::string> blocking_client(std::chrono::milliseconds total_timeout,
                                                           TlsConfig tls) {
  ClientOptions options;
  options.total_timeout = total_timeout;
  options.tls = std::move(tls);
  return BlockingClient::build(std::move(options));
}

}  // namespace zelk_net::http
