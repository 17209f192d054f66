#pragma once
// Escaping for XML and HTML text and attribute values.
#include <string>
#include <string_view>

namespace zelk_doc {

// "&", "<" and ">" as character references: safe between tags.
std::string escape_text(std::string_view text);

// As escape_text, plus the double and single quotes: safe inside a quoted attribute value.
std::string escape_attr(std::string_view text);

}  // namespace zelk_doc
