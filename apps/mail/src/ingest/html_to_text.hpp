#pragma once
// The plain-text body of a message that has only HTML: tags dropped, script and style contents
// dropped, character references decoded, block elements and table rows as line breaks, a tab
// between the cells of a row, runs of whitespace as one space.
#include <string>
#include <string_view>

namespace mail::ingest {

// Linear in the input; the result is valid UTF-8 when the input is.
std::string html_to_text(std::string_view html);

}  // namespace mail::ingest
