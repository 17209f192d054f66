#pragma once
// One authenticated IMAP session over implicit TLS, owned by one operation on the engine thread
// and logged out (or dropped) before the operation returns. The server's certificate chain and
// host name are verified before any credential is sent.
#include <libetpan/libetpan.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/c_handle.hpp"
#include "imap/bounded_stream.hpp"
#include "imap/imap_limits.hpp"
#include "mail_connection/connection_failure.hpp"
#include "mail_connection/mail_credential.hpp"
#include "net/tls_config.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::imap {

// Frees a session without a word to the server. mailimap_free would send LOGOUT on a stream
// still open and parse whatever comes back: another full wait on a server already found silent,
// and libetpan leaks what it parsed from a broken answer.
void drop_imap_session(mailimap* session);

class ImapSession {
 public:
  ImapSession(ImapSession&&) noexcept = default;
  ImapSession& operator=(ImapSession&&) noexcept = default;
  ImapSession(const ImapSession&) = delete;
  ImapSession& operator=(const ImapSession&) = delete;
  ~ImapSession() = default;

  mailimap* raw() const { return session_.get(); }

  // The outcome of one libetpan command: nothing on success, else its kind and text. A refusal
  // gives ServerRefused with the server's words ("SELECT failed: ..."); a transport that timed
  // out, stalled or broke gives that kind's sentence.
  MailResult<void> check(int code, std::string_view command) const;
  // Marks the start of a command: its stall limit and the bounds of its response.
  void begin(ResponseSize size = ResponseSize::Short) const;

  // Asks the server for its capabilities after login and tells whether `name` is one.
  bool has_capability(const char* name);

  // Sends LOGOUT; its outcome never matters.
  void logout() noexcept;

  // Keeps the session's socket watched for cancellation while the session lives.
  void keep_watch(base::Cancellation::Watch watch) { watch_ = std::move(watch); }

 private:
  friend MailResult<ImapSession> start_imap_session(mailstream*, const MailCredential&,
                                                    const ImapLimits&);
  ImapSession(mailimap* session, ImapLimits limits, std::shared_ptr<ReceiveBudget> budget)
      : session_(session), limits_(limits), budget_(std::move(budget)) {}

  base::CHandle<mailimap, drop_imap_session> session_;
  ImapLimits limits_;
  std::shared_ptr<ReceiveBudget> budget_;
  base::Cancellation::Watch watch_;
};

// Connects to the account's IMAP host (port 0 meaning 993) with implicit TLS, verifies the
// chain against `tls`, then signs in with LOGIN or AUTHENTICATE XOAUTH2. Connection, TLS and
// sign-in failures come back with their kind and its sentence.
MailResult<ImapSession> open_imap_session(const StoredConfig& account,
                                          const MailCredential& credential,
                                          const zelk_net::TlsConfig& tls,
                                          const ImapLimits& limits = {});

// Reads the greeting from `stream` (which the session then owns) and signs in, with every read
// under the limits' bounds. The transport part of open_imap_session, and the way in for a
// stream that is not a network connection.
MailResult<ImapSession> start_imap_session(mailstream* stream, const MailCredential& credential,
                                           const ImapLimits& limits);

// The library's wording for a libetpan result code without server text.
std::string imap_code_text(int code);

}  // namespace mail::imap
