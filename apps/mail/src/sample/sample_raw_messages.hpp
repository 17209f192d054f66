#pragma once
// The three sample messages kept as complete RFC 5322 texts, so that the sample also shows what
// ingestion makes of a plain message, an attachment and a newsletter with an HTML part.
#include <string_view>

namespace mail::sample {

// A single text/plain part.
extern const std::string_view kRawPlainMessage;
// multipart/mixed: a text part and a 46-byte PDF in base64.
extern const std::string_view kRawAttachmentMessage;
// multipart/alternative: a text part and an HTML part with a heading, a 1-by-1 remote image, a
// paragraph with bold text, a list of three items, a quotation and a link.
extern const std::string_view kRawNewsletter;

}  // namespace mail::sample
