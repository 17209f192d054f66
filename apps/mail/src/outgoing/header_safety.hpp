#pragma once
// Checks on the texts that end up inside header fields. GMime writes addresses as they are, so
// a line break or control character in an address (which may come from a remote sender or an
// action) would let a draft add header fields of its own.
#include <string>
#include <string_view>

namespace mail::outgoing {

// Valid UTF-8 without control characters (C0, DEL, C1) and without white space.
bool is_header_safe_address(std::string_view address);

// No CR, LF or NUL: the name is encoded by GMime, but a line break would still end the field.
bool is_header_safe_name(std::string_view name);

// The text for an error message, with control characters written as \r, \n, \t or \xNN so
// that the message itself stays on one line.
std::string visible_text(std::string_view text);

}  // namespace mail::outgoing
