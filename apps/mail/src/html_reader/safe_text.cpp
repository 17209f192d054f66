/*
 * A text body with anything left after trimming is returned as is. Only a blank text body falls
 * back to converting the HTML body, and a blank text body with no HTML is returned unchanged.
 */
#include "html_reader/safe_text.hpp"

#include "base/unicode.hpp"
#include "ingest/html_to_text.hpp"

namespace mail::html_reader {

std::string safe_text(const MailMessage& message) {
  if (!base::unicode::trim(message.text_body).empty() || !message.html_body) {
    return message.text_body;
  }
  return ingest::html_to_text(*message.html_body);
}

}  // namespace mail::html_reader
