/*
 * Sends one message over SMTP with libcurl. send_via_smtp prepares the connection, builds the
 * envelope, sets timeouts, cancellation, login, sender, recipients and the upload, then runs the
 * blocking transfer. read_upload feeds the message from an Upload cursor, and keep_server_reply
 * records replies. The recipient list, upload cursor and reply are locals that libcurl reads
 * during curl_easy_perform, so they must stay alive until it returns.
 */
#include "smtp/smtp_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "mail_connection/connection_failure.hpp"
#include "outgoing/trimmed_text.hpp"
#include "smtp/server_reply.hpp"
#include "smtp/smtp_connection.hpp"
#include "smtp/smtp_envelope.hpp"
#include "smtp/smtp_failure.hpp"

namespace mail::smtp {

namespace {

struct Upload {
  std::string_view rest;
};

// Copies as much of the rest as fits and advances past it; returning 0 once the rest is empty
// tells libcurl the upload is done.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, upload->rest.size());
  std::memcpy(buffer, upload->rest.data(), n);
  upload->rest.remove_prefix(n);
  return n;
}

// libcurl asks at least once a second, also while it waits on a silent server.
int stop_when_cancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<const base::Cancellation*>(cancel)->cancelled() ? 1 : 0;
}

}  // namespace

MailResult<void> send_via_smtp(const StoredConfig& account, const MailCredential& credential,
                               std::string_view message, const DraftData& draft,
                               const SmtpTransportSettings& settings) {
  const std::string host = outgoing::trimmed(account.smtp_host);
  // A blank host is refused before any handle is made.
  if (host.empty()) return std::unexpected(other_failure("no SMTP host"));
  auto connection =
      SmtpConnection::prepare({host, account.smtp_port, settings.connect_port}, settings.tls);
  if (!connection) return std::unexpected(connection.error());

  auto envelope = smtp_deliver(account, draft);
  if (!envelope) return std::unexpected(other_failure(envelope.error()));

  zelk_net::CurlList recipients;
  for (const std::string& rcpt : envelope->recipients) {
    if (!zelk_net::append_line(recipients, "<" + rcpt + ">")) {
      return std::unexpected(other_failure("out of memory"));
    }
  }
  const std::string from = "<" + envelope->from + ">";
  Upload upload{message};

  CURL* h = connection->handle();
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  // With the defaults, an upload running under 1024 bytes a second for 60 seconds ends the
  // transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, settings.min_bytes_per_second);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_timeout.count()));
  // The wait for each server reply (the one after the message included) has its own limit,
  // counted from the command, so a reply trickled a byte at a time ends there too.
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(settings.stall_timeout.count()));

  if (settings.cancel) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, stop_when_cancelled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, settings.cancel.get());
    // libcurl calls the progress callback only when NOPROGRESS is off.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  set_smtp_login(h, credential);

  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

  ServerReply reply;
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, keep_server_reply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // The failure is read from the handle and the kept reply before the socket is shut down;
    // abandon then keeps libcurl's cleanup from waiting on QUIT.
    MailFailure failure = smtp_failure(h, code, connection->error_text(), reply);
    connection->abandon();
    return std::unexpected(std::move(failure));
  }
  return {};
}

}  // namespace mail::smtp
