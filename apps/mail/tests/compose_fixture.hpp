#pragma once
// Builders for compose window tests.
#include <string>

#include "compose/compose_window.hpp"
#include "formats/draft.hpp"

namespace compose_test {

// A valid staged attachment whose content id ends in `n` written as 64 hex digits.
inline mail::DraftAttachment attachment(unsigned n, std::string name = "notes.txt") {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016x", n);
  return mail::DraftAttachment{"mail-attachment:blake3:" + std::string(48, '0') + digits,
                               std::move(name), "text/plain", 10};
}

inline mail::DraftData draft(std::string to, std::string cc = {}, std::string bcc = {},
                             std::string subject = {}, std::string body = {}) {
  mail::DraftData d;
  d.to = std::move(to);
  d.cc = std::move(cc);
  d.bcc = std::move(bcc);
  d.subject = std::move(subject);
  d.body = std::move(body);
  return d;
}

inline const zelk_ui::SetValue set_value(std::string text) {
  return zelk_ui::SetValue{std::move(text)};
}

}  // namespace compose_test
