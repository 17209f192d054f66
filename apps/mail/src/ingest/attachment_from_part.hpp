#pragma once
// The contents of one MIME part: decoded bytes for attachments, UTF-8 text for bodies.
#include <gmime/gmime.h>

#include <string>

#include "records/message.hpp"

namespace mail::ingest {

// File name from Content-Disposition "filename", else Content-Type "name" (RFC 2231 and
// RFC 2047 forms decoded), else "attachment.bin"; the type follows the name; content is the
// transfer-decoded body.
MailAttachment attachment_from_part(GMimeObject* part);

// The part's body as UTF-8 text: transfer-decoded, converted from its charset, repaired.
// Empty for a part that is not text.
std::string part_text(GMimeObject* part);

// True for a text/html part.
bool is_html_part(GMimeObject* part);

}  // namespace mail::ingest
