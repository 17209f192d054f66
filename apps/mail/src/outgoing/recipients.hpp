#pragma once
// Splitting the address fields of a draft ("Ann <ann@x.org>; bob@y.org") into contacts. Used by
// the message builder, the SMTP envelope and the sent message's record. No address is checked
// here; the sending path checks them.
#include <string_view>
#include <vector>

#include "records/message.hpp"

namespace mail::outgoing {

// Splits at every "," and ";" (quotes and angle brackets do not protect a separator), trims
// each piece, drops empty ones and parses the rest in order.
std::vector<Contact> parse_recipients(std::string_view text);

// One trimmed, non-empty piece: `Name <address>` or a bare address.
Contact parse_recipient(std::string_view piece);

}  // namespace mail::outgoing
