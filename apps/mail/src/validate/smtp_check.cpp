#include "validate/smtp_check.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

#include "base/unicode.hpp"
#include "net/curl_global.hpp"
#include "smtp/connection_errors.hpp"
#include "smtp/smtp_url_host.hpp"
#include "validate/bounded_check.hpp"
#include "validate/verification_credential.hpp"

namespace mail::validate {
namespace {

constexpr std::uint16_t kImplicitTlsPort = 465;
// What a server may say during a greeting and a login; more is not an honest server.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;
constexpr const char* kNoMechanism = "No compatible authentication mechanism was found";

struct EasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Exchange {
  std::size_t reply_bytes = 0;
  bool authenticated = false;
  const std::atomic<bool>* abandoned = nullptr;
};

// libcurl hands every server reply line of an SMTP session to the header callback.
std::size_t on_reply(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  exchange->reply_bytes += bytes;
  if (exchange->reply_bytes > kMaxReplyBytes) return 0;
  // RFC 4954 6: 235 is the only reply that means the AUTH exchange succeeded.
  if (bytes >= 4 && std::string_view(data, 4) == "235 ") exchange->authenticated = true;
  return bytes;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* exchange = static_cast<const Exchange*>(user);
  return exchange->abandoned->load() ? 1 : 0;
}

std::string curl_failure(CURL* curl, CURLcode code, const char* detail) {
  std::string text =
      detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
  long reply = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply > 0 &&
      text.find(std::to_string(reply)) == std::string::npos) {
    text += fmt::format(" (server reply {})", reply);
  }
  return text;
}

}  // namespace

std::expected<void, std::string> validate_smtp(const StoredConfig& config,
                                               const MailCredential& credential,
                                               const VerificationOptions& options,
                                               const std::atomic<bool>& abandoned) {
  const std::string host(base::unicode::trim(config.smtp_host));
  const std::uint16_t port = config.smtp_port == 0 ? kImplicitTlsPort : config.smtp_port;
  const auto url_host = smtp::smtp_url_host(host);
  if (!url_host) return std::unexpected(friendly_connection_error("invalid DNS name"));
  const bool implicit_tls = port == kImplicitTlsPort;
  if (!options.tls.use_system_trust && options.tls.extra_ca_file.empty()) {
    return std::unexpected(friendly_connection_error("no trusted certificate authorities"));
  }
  auto address = options.tls.connect_address(host);
  if (!address) return std::unexpected(friendly_connection_error(address.error()));

  zelk_net::ensure_curl_initialized();
  std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
  if (!curl) return std::unexpected(friendly_connection_error("could not start the SMTP client"));
  CURL* h = curl.get();
  char detail[CURL_ERROR_SIZE] = {};
  Exchange exchange;
  exchange.abandoned = &abandoned;

  const std::string url =
      fmt::format("{}://{}:{}", implicit_tls ? "smtps" : "smtp", *url_host, port);
  std::unique_ptr<curl_slist, ListFree> connect_to;
  if (*address != host || options.smtp_connect_port) {
    const std::string target =
        address->find(':') != std::string::npos ? "[" + *address + "]" : *address;
    const std::string rule = fmt::format("{}:{}:{}:{}", *url_host, port, target,
                                         options.smtp_connect_port.value_or(port));
    connect_to.reset(curl_slist_append(nullptr, rule.c_str()));
    if (!connect_to) return std::unexpected(std::string("out of memory"));
  }
  const long limit_ms = static_cast<long>(options.check_limit.count());

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "smtps");
  if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
  // STARTTLS is never optional: a server that does not offer it gets no credential.
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  const std::string ca_file = options.tls.extra_ca_file.string();
  if (!ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, options.tls.use_system_trust ? "/etc/ssl/certs" : nullptr);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limit_ms);

  curl_easy_setopt(h, CURLOPT_USERNAME, credential.login().c_str());
  if (const auto* password = std::get_if<MailCredential::Password>(&credential.kind)) {
    curl_easy_setopt(h, CURLOPT_PASSWORD, password->password.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  } else {
    const auto& oauth = std::get<MailCredential::OAuth>(credential.kind);
    curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, oauth.access_token.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
  }
  // No recipient and no upload: after the login libcurl sends this one command and QUIT.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_reply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(h);
  long last_reply = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &last_reply);
  // Refused before any AUTH was sent: the last word from the server was its EHLO answer, so
  // none of the mechanisms it announced is one we offer.
  if (code == CURLE_LOGIN_DENIED && last_reply == 250) {
    return std::unexpected(friendly_connection_error(kNoMechanism));
  }
  if (code != CURLE_OK) {
    return std::unexpected(friendly_connection_error(curl_failure(h, code, detail)));
  }
  if (!exchange.authenticated) return std::unexpected(friendly_connection_error(kNoMechanism));
  return {};
}

std::expected<void, std::string> smtp_check_with_timeout(const StoredConfig& config,
                                                         const MailCredential& credential,
                                                         const std::atomic<bool>& cancel,
                                                         const VerificationOptions& options) {
  return run_check_with_timeout(
      [config, credential, options](const std::atomic<bool>& abandoned) {
        return validate_smtp(config, credential, options, abandoned);
      },
      cancel, options);
}

std::expected<void, std::string> check_smtp_handshake(const StoredConfig& config,
                                                      const std::atomic<bool>& cancel,
                                                      const VerificationOptions& options) {
  if (base::unicode::trim(config.smtp_host).empty()) {
    return std::unexpected(std::string("no SMTP host"));
  }
  auto credential = verification_credential(config, options.vault_root);
  if (!credential) return std::unexpected(credential.error());
  return smtp_check_with_timeout(config, *credential, cancel, options);
}

}  // namespace mail::validate
