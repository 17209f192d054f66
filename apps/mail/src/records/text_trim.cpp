/*
 * Wraps base::trim with invalid bytes kept, trimming both ends or only the start.
 */
#include "records/text_trim.hpp"

#include "base/trim.hpp"

namespace mail {

std::string_view trim_text_start(std::string_view text) {
  return base::trim<base::InvalidBytes::kept>(text, base::TrimEnds::start);
}

std::string_view trim_text(std::string_view text) {
  return base::trim<base::InvalidBytes::kept>(text);
}

}  // namespace mail
