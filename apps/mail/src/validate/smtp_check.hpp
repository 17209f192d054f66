#pragma once
// The SMTP half of a verification: connect with the delivery's TLS rule (implicit TLS on port
// 465, required STARTTLS on any other port, the chain and host name verified), greet,
// authenticate, end the session. No message is sent. Runs on the verification thread.
#include <atomic>
#include <chrono>
#include <expected>
#include <string>

#include "mail_connection/mail_credential.hpp"
#include "stored_formats/stored_formats.hpp"
#include "validate/verification_options.hpp"

namespace mail::validate {

// "no SMTP host", a credential problem, or the handshake's failure. Port 0 means 465.
std::expected<void, std::string> check_smtp_handshake(const StoredConfig& config,
                                                      const std::atomic<bool>& cancel,
                                                      const VerificationOptions& options = {});

std::expected<void, std::string> smtp_check_with_timeout(const StoredConfig& config,
                                                         const MailCredential& credential,
                                                         const std::atomic<bool>& cancel,
                                                         const VerificationOptions& options);

// A password is offered as PLAIN, else LOGIN (the first the server announces); an OAuth token
// as XOAUTH2, as delivery does. A server that announces no usable mechanism fails the check
// rather than letting the session go on unauthenticated. Failures are the sentences of their
// kinds, as delivery words them.
std::expected<void, std::string> validate_smtp(const StoredConfig& config,
                                               const MailCredential& credential,
                                               const VerificationOptions& options,
                                               const std::atomic<bool>& abandoned);

}  // namespace mail::validate
