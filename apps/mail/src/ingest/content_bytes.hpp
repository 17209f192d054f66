#pragma once
// The body of a MIME part with its Content-Transfer-Encoding undone (RFC 2045 6), read straight
// from the parsed bytes where GMime keeps them, and text made valid UTF-8 cheaply.
#include <gmime/gmime.h>

#include <string>
#include <string_view>

namespace mail::ingest {

// Transfer-decoded bytes of a leaf part or an embedded message; empty for anything else.
std::string decoded_content(GMimeObject* part);

// RFC 2045 6.8 base64, tolerant: characters outside the alphabet are skipped, "=" ends the data.
std::string decode_base64(std::string_view encoded);

// The bytes unchanged when they are valid UTF-8 (the common case, checked quickly), else repaired.
std::string valid_utf8(std::string bytes);

}  // namespace mail::ingest
