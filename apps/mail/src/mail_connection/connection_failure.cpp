#include "mail_connection/connection_failure.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "base/ascii.hpp"

namespace mail {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view f) { return text.find(f) != text.npos; });
}

bool is_authentication_failure(std::string_view t) {
  return contains_any(t, {"535", "authenticationfailed", "authentication failed",
                          "invalid credentials", "login failed", "[authenticationfailed]"}) ||
         (t.find("auth") != t.npos && contains_any(t, {"fail", "reject", "denied", "invalid"}));
}

std::optional<ConnectionFailure> classify(std::string_view lowered) {
  if (is_authentication_failure(lowered)) return ConnectionFailure::Authentication;
  if (contains_any(lowered, {"certificate", "tls", "handshake", "self-signed", "ssl"}))
    return ConnectionFailure::Certificate;
  if (contains_any(lowered, {"refused"})) return ConnectionFailure::Refused;
  if (contains_any(lowered, {"timed out", "timeout"})) return ConnectionFailure::TimedOut;
  if (contains_any(lowered, {"dns", "lookup", "resolve", "name or service not known", "not known",
                             "no such host"}))
    return ConnectionFailure::HostNotFound;
  if (contains_any(lowered, {"unreachable", "network is unreachable"}))
    return ConnectionFailure::Unreachable;
  return std::nullopt;
}

}  // namespace

std::string connection_failure_text(ConnectionFailure kind) {
  switch (kind) {
    case ConnectionFailure::Authentication:
      return "authentication failed — check the username and password";
    case ConnectionFailure::Certificate:
      return "TLS/certificate error — the server's certificate wasn't trusted";
    case ConnectionFailure::Refused:
      return "connection refused — check the host and port";
    case ConnectionFailure::TimedOut:
      return "connection timed out — the server didn't respond";
    case ConnectionFailure::HostNotFound:
      return "host not found — check the server address";
    case ConnectionFailure::Unreachable:
      return "network unreachable — check your connection";
  }
  return connection_failed_text("unknown failure");
}

std::string connection_failed_text(std::string_view detail) {
  return "connection failed: " + std::string(detail);
}

std::string friendly_connection_error(std::string_view foreign_text) {
  if (const auto kind = classify(base::ascii::to_lower(foreign_text)))
    return connection_failure_text(*kind);
  return connection_failed_text(foreign_text);
}

}  // namespace mail
