#pragma once
// RFC 2047 encoded words in unstructured header text and display names.
#include <string>
#include <string_view>

namespace mail::ingest {

// Decodes every "=?charset?B|Q?text?=" word. Whitespace between two encoded words is dropped
// (RFC 2047 6.2); adjacent words in one charset are converted together, so a character split
// across them survives. Text that is still not valid UTF-8 is repaired.
std::string decode_header_text(std::string_view raw);

}  // namespace mail::ingest
