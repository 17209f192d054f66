/*
 * Trims white space, turning invalid UTF-8 into U+FFFD first so the trim cannot fail.
 */
#include "outgoing/trimmed_text.hpp"

#include "base/trim.hpp"

namespace mail::outgoing {

std::string trimmed(std::string_view text) {
  return base::trim<base::InvalidBytes::repaired>(text);
}

}  // namespace mail::outgoing
