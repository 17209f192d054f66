#pragma once
// The MIME type the program records for a file, chosen by its name's extension alone, never by
// the type a message part declares for itself.
#include <string>
#include <string_view>

namespace mail::mime_types {

// The extension is the text after the last "." (the whole name when there is none), compared
// ASCII lower-cased; unknown extensions give "application/octet-stream".
std::string mime_for_filename(std::string_view filename);

}  // namespace mail::mime_types
