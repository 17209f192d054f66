#pragma once
// Exact Message-ID matching. The server's HEADER search matches substrings, so its candidates
// are checked against their own Message-ID header before any of them is changed.
#include <optional>
#include <string>
#include <string_view>

namespace mail::imap {

// The id in the Message-ID field of a header block (as returned for
// BODY[HEADER.FIELDS (MESSAGE-ID)]), read the way ingestion reads it; absent when the block has
// none or the field holds no id.
std::optional<std::string> message_id_from_header(std::string_view header_block);

// True when the text can travel inside an IMAP command: no CR, LF or NUL.
bool is_protocol_safe(std::string_view text);

}  // namespace mail::imap
