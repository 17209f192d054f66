#pragma once
// Why a libcurl SMTP transfer failed, read from what libcurl reports as values: its result code,
// the server's last reply code, the system error of the connect, the certificate check's result.
// Only a failed TLS handshake is told apart by GnuTLS's own description, which libcurl passes on
// as the end of its error text. Used by delivery and the account check on their own threads.
#include <curl/curl.h>

#include <string_view>

#include "mail_connection/connection_failure.hpp"
#include "smtp/server_reply.hpp"

namespace mail::smtp {

struct CurlOutcome {
  CURLcode code = CURLE_OK;
  long reply = 0;          // CURLINFO_RESPONSE_CODE: the server's last reply, 0 before any
  long os_error = 0;       // CURLINFO_OS_ERRNO: the system error of a failed connect
  long verify_result = 0;  // CURLINFO_SSL_VERIFYRESULT: GnuTLS's status of the chain, 0 trusted
  std::string_view library_text;  // libcurl's error text
};

FailureKind smtp_failure_kind(const CurlOutcome& outcome);

// The failure of a transfer on `curl` that ended with `code`: its kind and sentence (a refusal
// names the server's reply code and gives its words from `reply`). libcurl's own words go to the
// debug log.
MailFailure smtp_failure(CURL* curl, CURLcode code, const char* error_text,
                         const ServerReply& reply);

}  // namespace mail::smtp
