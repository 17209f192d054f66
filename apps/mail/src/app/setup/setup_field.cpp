/*
 * Holds the setup sheet's per-field tables and the helpers that turn stored settings into its
 * eight text inputs, read a port back from text, and name an account. Every table and the field
 * vector follow SetupField order, so any of them can be indexed with field_index.
 */
#include "app/setup/setup_field.hpp"

#include <charconv>

#include "base/unicode.hpp"

namespace mail::app {

const std::array<std::optional<std::string_view>, kSetupFieldCount>& setup_label_keys() {
  static const std::array<std::optional<std::string_view>, kSetupFieldCount> keys = {
      "mail-setup-label-display-name", "mail-setup-label-email",
      "mail-setup-label-username",     "mail-setup-label-password",
      "mail-setup-label-imap-host",    std::nullopt,
      "mail-setup-label-smtp-host",    std::nullopt,
  };
  return keys;
}

const std::array<std::string_view, kSetupFieldCount>& setup_field_access_labels() {
  static const std::array<std::string_view, kSetupFieldCount> labels = {
      "Display name", "Email address", "Username",    "Password",
      "IMAP server",  "IMAP port",     "SMTP server", "SMTP port",
  };
  return labels;
}

std::vector<zelk_ui::TextInput> setup_form_fields(const StoredConfig& settings) {
  using zelk_ui::InputKind;
  using zelk_ui::TextInput;
  std::vector<TextInput> fields;
  fields.reserve(kSetupFieldCount);
  // The push order must match SetupField, because the sheet indexes this vector by field_index.
  fields.push_back(TextInput(InputKind::Text, settings.display_name).with_placeholder("Your name"));
  fields.push_back(TextInput(InputKind::Email, settings.email).with_placeholder("you@example.com"));
  fields.push_back(
      TextInput(InputKind::Username, settings.username).with_placeholder("Usually your email"));
  TextInput password =
      TextInput(InputKind::Password, settings.password).with_placeholder("Account password");
  // The one field that holds a secret: painted as bullets, never exposed to assistive technology.
  password.set_secret(true);
  password.set_kind(InputKind::Password);
  fields.push_back(std::move(password));
  fields.push_back(
      TextInput(InputKind::Host, settings.imap_host).with_placeholder("imap.example.com"));
  // Ports are shown as the decimal text of the stored numbers, with no placeholder.
  fields.push_back(TextInput(InputKind::Port, std::to_string(settings.imap_port)));
  fields.push_back(
      TextInput(InputKind::Host, settings.smtp_host).with_placeholder("smtp.example.com"));
  fields.push_back(TextInput(InputKind::Port, std::to_string(settings.smtp_port)));
  return fields;
}

std::uint16_t parse_port_field(std::string_view text, std::uint16_t fallback) {
  std::string_view digits = base::unicode::trim(text);
  // A single leading '+' is dropped; after that the text must start with a digit, so a sign, an
  // empty string or a second '+' gives the fallback.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return fallback;
  std::uint16_t port = 0;
  // from_chars into a uint16_t reports out of range above 65535, so "70000" falls back; trailing
  // text such as "993x" leaves end short of the end and falls back too, while "+993" yields 993.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size()) return fallback;
  return port;
}

std::string account_label(const StoredConfig& settings) {
  // An empty display name falls through to the address, and both empty give the fixed label.
  if (!settings.display_name.empty()) return settings.display_name;
  if (!settings.email.empty()) return settings.email;
  return "New account";
}

}  // namespace mail::app
