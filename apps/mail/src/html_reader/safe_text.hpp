#pragma once
// The plain text the reader shows for a message: its own text body, or, when that is blank and the
// message has HTML, the text derived from the HTML, so an HTML-only message never reads as empty.
#include <string>

#include "records/message.hpp"

namespace mail::html_reader {

std::string safe_text(const MailMessage& message);

}  // namespace mail::html_reader
