/*
 * Turns contacts into the text written into the composer's address fields. A contact's name is
 * repaired as UTF-8, stripped of delimiter and control characters, and trimmed; a blank result
 * gives the bare address.
 */
#include "compose/recipient_text.hpp"

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail::compose {

std::string recipient_text(const Contact& contact) {
  std::string name;
  if (contact.name) {
    for (char32_t c : base::utf8::decode(base::utf8::repair(*contact.name))) {
      if (c == U',' || c == U';' || c == U'"' || c == U'<' || c == U'>') continue;
      // C0 controls, DEL and the C1 range 127–159 are dropped. For example, "Doe, Jane" becomes
      // "Doe Jane <address>".
      if (c < 32 || (c >= 127 && c <= 159)) continue;
      base::utf8::append(name, c);
    }
  }
  const std::string_view trimmed = base::unicode::trim(name);
  if (trimmed.empty()) return contact.address;
  return std::string(trimmed) + " <" + contact.address + ">";
}

std::string recipient_list_text(std::span<const Contact> contacts) {
  std::string out;
  for (const auto& c : contacts) {
    if (!out.empty()) out += ", ";
    out += recipient_text(c);
  }
  return out;
}

}  // namespace mail::compose
