/*
 * check_smtp_handshake rejects a blank host, loads the credential and runs validate_smtp on the
 * bounded thread along with its abandoned flag. validate_smtp prepares a libcurl SMTP connection,
 * bounds it by the transport limit, sets the login and sends only NOOP. The callbacks share an
 * Exchange with the function: on_reply counts and keeps the reply lines and notes a 235, and
 * on_progress stops the transfer once the run is abandoned. After curl_easy_perform, the result
 * code, the last reply code and the 235 flag together decide the outcome.
 */
#include "validate/smtp_check.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/unicode.hpp"
#include "mail_connection/connection_failure.hpp"
#include "smtp/smtp_connection.hpp"
#include "smtp/smtp_failure.hpp"
#include "validate/bounded_check.hpp"
#include "validate/verification_credential.hpp"

namespace mail::validate {
namespace {

// What a server may say during a greeting and a login; more is not an honest server.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;
// Used both for a refusal right after EHLO and for a session that ended without any 235.
constexpr const char* kNoMechanism = "No compatible authentication mechanism was found";

// reply_bytes is a running total over every reply line. abandoned must stay valid for the whole
// perform.
struct Exchange {
  std::size_t reply_bytes = 0;
  smtp::ServerReply reply;
  bool authenticated = false;
  const std::atomic<bool>* abandoned = nullptr;
};

// libcurl hands every server reply line of an SMTP session to the header callback.
std::size_t on_reply(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  exchange->reply_bytes += bytes;
  // Returning a count other than `bytes` makes libcurl abort. After 65,000 bytes, a 600-byte line
  // brings the total to 65,600, which exceeds 65,536, so the session stops.
  if (exchange->reply_bytes > kMaxReplyBytes) return 0;
  smtp::keep_server_reply(data, size, count, &exchange->reply);
  // RFC 4954 6: 235 is the only reply that means the AUTH exchange succeeded.
  if (bytes >= 4 && std::string_view(data, 4) == "235 ") exchange->authenticated = true;
  return bytes;
}

// Any body data is accepted and thrown away; only the reply lines matter.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* exchange = static_cast<const Exchange*>(user);
  // A nonzero return aborts the transfer. This is how an abandoned check ends early; validate_smtp
  // sets the pointer before the perform.
  return exchange->abandoned->load() ? 1 : 0;
}

}  // namespace

std::expected<void, std::string> validate_smtp(const StoredConfig& config,
                                               const MailCredential& credential,
                                               const VerificationOptions& options,
                                               const std::atomic<bool>& abandoned) {
  auto connection =
      smtp::SmtpConnection::prepare({std::string(base::unicode::trim(config.smtp_host)),
                                     config.smtp_port, options.smtp_connect_port},
                                    options.tls);
  if (!connection) return std::unexpected(std::move(connection.error().text));
  CURL* h = connection->handle();
  Exchange exchange;
  exchange.abandoned = &abandoned;
  // transport_limit is in milliseconds, and libcurl's *_MS options take a long.
  const long limit_ms = static_cast<long>(options.transport_limit().count());

  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
  // One limit bounds both the connect and the whole transfer.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limit_ms);

  smtp::set_smtp_login(h, credential);
  // No recipient and no upload: after the login libcurl sends this one command and QUIT.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_reply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
  // The transfer-info callback is only called when progress is enabled, so without this line the
  // abandoned flag would never be checked.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(h);
  long last_reply = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &last_reply);
  // Refused before any AUTH was sent: the last word from the server was its EHLO answer, so
  // none of the mechanisms it announced is one we offer.
  if (code != CURLE_OK) connection->abandon();
  if (code == CURLE_LOGIN_DENIED && last_reply == 250) {
    return std::unexpected(connection_failed_text(kNoMechanism));
  }
  // Other failures are worded by smtp_failure from the handle, the code, the connection's error
  // text and the collected replies.
  if (code != CURLE_OK) {
    return std::unexpected(
        smtp::smtp_failure(h, code, connection->error_text(), exchange.reply).text);
  }
  // A clean run without a 235 means no AUTH took place, which the check counts as a failure.
  if (!exchange.authenticated) return std::unexpected(connection_failed_text(kNoMechanism));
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
