/*
 * Tests the form rules in a fixed order and gives one FieldIssue per broken rule, so an empty
 * vector means the form passes.
 */
#include "validate/field_checks.hpp"

#include "base/unicode.hpp"

namespace mail::validate {

std::vector<FieldIssue> validate_account_fields(const StoredConfig& config) {
  const auto blank = [](const std::string& text) { return base::unicode::trim(text).empty(); };
  std::vector<FieldIssue> issues;
  // The email only needs an '@' somewhere and is not trimmed first.
  if (config.email.find('@') == std::string::npos) {
    issues.push_back({"email", "Enter a valid email address"});
  }
  if (blank(config.imap_host)) issues.push_back({"imap_host", "IMAP host is required"});
  if (blank(config.smtp_host)) issues.push_back({"smtp_host", "SMTP host is required"});
  if (blank(config.username)) issues.push_back({"username", "Username is required"});
  // 0 is the only value outside 1-65535 that a std::uint16_t can hold.
  if (config.imap_port == 0) issues.push_back({"imap_port", "Port must be 1-65535"});
  if (config.smtp_port == 0) issues.push_back({"smtp_port", "Port must be 1-65535"});
  return issues;
}

}  // namespace mail::validate
