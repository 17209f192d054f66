/*
 * Maps failure text to a user-facing sentence. It lowers the text to ASCII lower case and tests
 * fragment groups in a fixed order, and the first group with any hit wins.
 */
#include "smtp/connection_errors.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace mail {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view f) { return text.find(f) != text.npos; });
}

bool is_authentication_failure(std::string_view t) {
  // Matches "535" anywhere in the text, the explicit phrases, or "auth" together with a failure
  // word. So "oauth token rejected" counts as an authentication failure.
  return contains_any(t, {"535", "authenticationfailed", "authentication failed",
                          "invalid credentials", "login failed", "[authenticationfailed]"}) ||
         (t.find("auth") != t.npos && contains_any(t, {"fail", "reject", "denied", "invalid"}));
}

}  // namespace

std::string friendly_connection_error(std::string_view text) {
  const std::string t = ascii_lower(text);
  if (is_authentication_failure(t)) {
    return "authentication failed — check the username and password";
  }
  // Tested before refusal and timeout, so "tls handshake timed out" reports a certificate error.
  if (contains_any(t, {"certificate", "tls", "handshake", "self-signed", "ssl"})) {
    return "TLS/certificate error — the server's certificate wasn't trusted";
  }
  if (contains_any(t, {"refused"})) return "connection refused — check the host and port";
  if (contains_any(t, {"timed out", "timeout"})) {
    return "connection timed out — the server didn't respond";
  }
  // The bare fragments "lookup" and "not known" make any text containing them count as host not
  // found.
  if (contains_any(t, {"dns", "lookup", "resolve", "name or service not known", "not known",
                       "no such host"})) {
    return "host not found — check the server address";
  }
  if (contains_any(t, {"unreachable", "network is unreachable"})) {
    return "network unreachable — check your connection";
  }
  // The fallback keeps the caller's text as given, not the lowered copy.
  return "connection failed: " + std::string(text);
}

}  // namespace mail
