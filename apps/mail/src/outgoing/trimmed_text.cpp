#include "outgoing/trimmed_text.hpp"

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail::outgoing {

std::string trimmed(std::string_view text) {
  if (base::utf8::is_valid(text)) return std::string(base::unicode::trim(text));
  const std::string repaired = base::utf8::repair(text);
  return std::string(base::unicode::trim(repaired));
}

}  // namespace mail::outgoing
