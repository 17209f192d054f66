#pragma once
// The vocabulary of the account setup sheet: its eight text fields in their fixed order, the
// kinds of its hit rows, and the small pure helpers around them (the fields for a set of
// settings, the port rule, an account's label). Plain values; UI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stored_formats/stored_formats.hpp"
#include "ui/geometry.hpp"
#include "ui/widgets/text_input.hpp"

namespace mail::app {

// Indices of the sheet's text fields; the order is the one of every list below.
enum class SetupField : std::uint8_t {
  DisplayName = 0,
  Email = 1,
  Username = 2,
  Password = 3,
  ImapHost = 4,
  ImapPort = 5,
  SmtpHost = 6,
  SmtpPort = 7,
};
inline constexpr std::size_t kSetupFieldCount = 8;
// The longest text a field accepts from automation.
inline constexpr std::size_t kMaxSetupFieldBytes = 4096;
constexpr std::size_t field_index(SetupField field) {
  return static_cast<std::size_t>(field);
}

enum class SetupRowKind : std::uint8_t {
  Field = 0,  // payload: the field index
  ImapTls = 1,
  SmtpTls = 2,
  Save = 3,
  Cancel = 4,
  Remove = 5,
  PasswordAuth = 7,
  OAuthAuth = 8,
  OAuthSignIn = 9,
};

// One laid-out, clickable part of the sheet.
struct SetupRow {
  zelk_ui::Rect rect;
  SetupRowKind kind = SetupRowKind::Field;
  std::size_t payload = 0;

  bool operator==(const SetupRow&) const = default;
};

// Catalogue keys of the field labels; the two ports have none (the painter labels the IMAP port
// itself).
const std::array<std::optional<std::string_view>, kSetupFieldCount>& setup_label_keys();

// The accessible names of the fields, in field order.
const std::array<std::string_view, kSetupFieldCount>& setup_field_access_labels();

// The eight fields showing `settings`. The password field is the only secret one.
std::vector<zelk_ui::TextInput> setup_form_fields(const StoredConfig& settings);

// A port field's text, trimmed, as a port; `fallback` when it is not a number in 0-65535. "0"
// parses (the form checks refuse it later).
std::uint16_t parse_port_field(std::string_view text, std::uint16_t fallback);

// The display name, else the address, else "New account".
std::string account_label(const StoredConfig& settings);

}  // namespace mail::app
