#pragma once
// The result of checking an account before it is saved: the sheet shows the message of an
// Invalid or Failed outcome in its status line and saves the account on Ok.
#include <cstdint>
#include <string>
#include <string_view>

namespace mail::validate {

// A rule of the account form that the entered settings break.
struct FieldIssue {
  std::string_view
      field;  // "email", "imap_host", "smtp_host", "username", "imap_port", "smtp_port"
  std::string message;

  bool operator==(const FieldIssue&) const = default;
};

struct ValidationOutcome {
  enum class Kind : std::uint8_t { Invalid = 0, Ok = 1, Failed = 2 };

  Kind kind = Kind::Ok;
  std::string message;  // empty for Ok

  static ValidationOutcome invalid(std::string message) {
    return {Kind::Invalid, std::move(message)};
  }
  static ValidationOutcome ok() { return {Kind::Ok, {}}; }
  static ValidationOutcome failed(std::string message) {
    return {Kind::Failed, std::move(message)};
  }

  bool operator==(const ValidationOutcome&) const = default;
};

}  // namespace mail::validate
