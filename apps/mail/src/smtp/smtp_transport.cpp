#include "smtp/smtp_transport.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "outgoing/trimmed_text.hpp"
#include "smtp/connection_errors.hpp"
#include "smtp/smtp_envelope.hpp"
#include "smtp/smtp_url_host.hpp"

namespace mail::smtp {

namespace {

struct CurlEasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

void ensure_curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// RFC 5321 4.1.4: an address literal stands in when the client will not name itself.
constexpr std::string_view kEhloName = "[127.0.0.1]";

struct Upload {
  std::string_view rest;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, upload->rest.size());
  std::memcpy(buffer, upload->rest.data(), n);
  upload->rest.remove_prefix(n);
  return n;
}

// libcurl's own text plus the server's last reply code when it does not name it already
// ("Login denied" alone would hide the 535 that makes it an authentication failure).
std::string curl_failure(CURL* curl, CURLcode code, const char* detail) {
  std::string text =
      detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
  // A stalled transfer is reported as "Operation too slow"; it is a timeout all the same.
  if (code == CURLE_OPERATION_TIMEDOUT && text.find("timed out") == std::string::npos) {
    text = std::string(curl_easy_strerror(code)) + ": " + text;
  }
  long reply = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply > 0 &&
      text.find(std::to_string(reply)) == std::string::npos) {
    text += fmt::format(" (server reply {})", reply);
  }
  return text;
}

}  // namespace

std::expected<void, std::string> send_via_smtp(const StoredConfig& account,
                                               const MailCredential& credential,
                                               std::string_view message, const DraftData& draft,
                                               const SmtpTransportSettings& settings) {
  const std::string host = outgoing::trimmed(account.smtp_host);
  if (host.empty()) return std::unexpected(std::string("no SMTP host"));
  const std::uint16_t port = account.smtp_port == 0 ? kImplicitTlsPort : account.smtp_port;

  const auto url_host = smtp_url_host(host);
  if (!url_host) return std::unexpected(friendly_connection_error("invalid DNS name"));
  const bool implicit_tls = port == kImplicitTlsPort;

  auto envelope = smtp_deliver(account, draft);
  if (!envelope) return std::unexpected(envelope.error());

  auto address = settings.tls.connect_address(host);
  if (!address) return std::unexpected(friendly_connection_error(address.error()));

  ensure_curl_ready();
  std::unique_ptr<CURL, CurlEasyCleanup> curl(curl_easy_init());
  if (!curl) return std::unexpected(friendly_connection_error("could not start the SMTP client"));
  CURL* h = curl.get();
  char detail[CURL_ERROR_SIZE] = {};

  // The path is the EHLO name. Left empty, libcurl greets with this machine's host name, which
  // the server then writes into the message's Received field for every recipient to read.
  const std::string url =
      fmt::format("{}://{}:{}/{}", implicit_tls ? "smtps" : "smtp", *url_host, port, kEhloName);
  CurlList connect_to;
  if (*address != host || settings.connect_port) {
    const std::string target =
        address->find(':') != std::string::npos ? "[" + *address + "]" : *address;
    const std::string rule =
        fmt::format("{}:{}:{}:{}", *url_host, port, target, settings.connect_port.value_or(port));
    connect_to.reset(curl_slist_append(nullptr, rule.c_str()));
  }
  CurlList recipients;
  for (const std::string& rcpt : envelope->recipients) {
    curl_slist* grown = curl_slist_append(recipients.get(), ("<" + rcpt + ">").c_str());
    if (grown == nullptr) return std::unexpected(std::string("out of memory"));
    recipients.release();
    recipients.reset(grown);
  }
  const std::string from = "<" + envelope->from + ">";
  Upload upload{message};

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
  const std::string ca_file = settings.tls.extra_ca_file.string();
  if (!ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
    // With an extra file the system store stays trusted through its directory.
    curl_easy_setopt(h, CURLOPT_CAPATH, settings.tls.use_system_trust ? "/etc/ssl/certs" : nullptr);
  } else if (!settings.tls.use_system_trust) {
    return std::unexpected(friendly_connection_error("no trusted certificate authorities"));
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_timeout.count()));
  // The wait for each server reply (the one after the message included) has its own limit.
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(settings.stall_timeout.count()));

  curl_easy_setopt(h, CURLOPT_USERNAME, credential.login().c_str());
  if (const auto* password = std::get_if<MailCredential::Password>(&credential.kind)) {
    curl_easy_setopt(h, CURLOPT_PASSWORD, password->password.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  } else {
    const auto& oauth = std::get<MailCredential::OAuth>(credential.kind);
    curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, oauth.access_token.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
  }

  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK)
    return std::unexpected(friendly_connection_error(curl_failure(h, code, detail)));
  return {};
}

}  // namespace mail::smtp
