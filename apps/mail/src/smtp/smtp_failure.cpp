#include "smtp/smtp_failure.hpp"

#include <gnutls/gnutls.h>

#include <string>

#include <fmt/format.h>

#include "base/log.hpp"

namespace mail::smtp {
namespace {

bool ends_with(std::string_view text, const char* tail) {
  return tail != nullptr && text.ends_with(tail);
}

// libcurl writes "gnutls_handshake() failed: " and GnuTLS's error or alert description.
FailureKind handshake_failure_kind(std::string_view text) {
  if (ends_with(text, gnutls_strerror(GNUTLS_E_UNSUPPORTED_VERSION_PACKET)) ||
      ends_with(text, gnutls_alert_get_name(GNUTLS_A_PROTOCOL_VERSION)))
    return FailureKind::TlsVersion;
  if (ends_with(text, gnutls_strerror(GNUTLS_E_PREMATURE_TERMINATION)) ||
      ends_with(text, gnutls_strerror(GNUTLS_E_PULL_ERROR)) ||
      ends_with(text, gnutls_strerror(GNUTLS_E_PUSH_ERROR)))
    return FailureKind::ConnectionLost;
  return FailureKind::TlsHandshake;
}

}  // namespace

FailureKind smtp_failure_kind(const CurlOutcome& outcome) {
  switch (outcome.code) {
    case CURLE_USE_SSL_FAILED:
      // Refused outright after EHLO (not offered), or answered with a 4xx/5xx (offered, refused).
      return outcome.reply >= 400 ? FailureKind::StartTlsRefused : FailureKind::StartTlsNotOffered;
    case CURLE_LOGIN_DENIED:
      return FailureKind::Authentication;
    case CURLE_COULDNT_RESOLVE_HOST:
      return FailureKind::HostNotFound;
    case CURLE_COULDNT_CONNECT:
      return socket_failure_kind(static_cast<int>(outcome.os_error));
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
      // libcurl checks the name only once the chain passed.
      return outcome.verify_result == 0 ? FailureKind::HostNameMismatch : FailureKind::Certificate;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return FailureKind::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
      return handshake_failure_kind(outcome.library_text);
    default:
      break;
  }
  // libcurl ends a refused MAIL, RCPT or DATA, and an unexpected greeting, with a send or
  // reply error: the server's reply code says it answered.
  if (outcome.reply >= 400) return FailureKind::ServerRefused;
  switch (outcome.code) {
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
      return FailureKind::ConnectionLost;
    default:
      return FailureKind::Other;
  }
}

MailFailure smtp_failure(CURL* curl, CURLcode code, const char* error_text,
                         const ServerReply& reply) {
  CurlOutcome outcome;
  outcome.code = code;
  const std::string text = error_text != nullptr && error_text[0] != '\0'
                               ? std::string(error_text)
                               : std::string(curl_easy_strerror(code));
  outcome.library_text = text;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.reply);
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &outcome.os_error);
  curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &outcome.verify_result);
  const FailureKind kind = smtp_failure_kind(outcome);
  base::log::debug("mail::engine", "mail: SMTP transfer failed",
                   {{"curl_code", std::to_string(static_cast<int>(code))},
                    {"reply", std::to_string(outcome.reply)},
                    {"detail", text}});
  if (kind == FailureKind::ServerRefused) {
    std::string sentence = fmt::format("the server refused the command (reply {})", outcome.reply);
    // Why it refused (a message too large, a recipient unknown) is the server's to say.
    if (const std::string words = shown_reply_words(reply, outcome.reply); !words.empty())
      sentence += fmt::format(": {}", words);
    return worded_failure(kind, std::move(sentence));
  }
  return connection_failure(kind);
}

}  // namespace mail::smtp
