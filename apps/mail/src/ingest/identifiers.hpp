#pragma once
// Message identifiers as they appear in Message-ID, In-Reply-To and References headers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail::ingest {

// Joins folded header lines (RFC 5322 2.2.3): line breaks go, the whitespace after them stays.
std::string unfold(std::string_view raw_value);

// The text inside the first "<...>" with the surrounding brackets and whitespace dropped (so
// "<< abc >>" gives "abc"), else the trimmed text; absent when nothing is left.
std::optional<std::string> message_id_text(std::string_view raw_value);

// Every "<...>" identifier in order (inner text trimmed, empty ones skipped); a value without
// brackets is one identifier, its trimmed text.
std::vector<std::string> identifier_list(std::string_view raw_value);

}  // namespace mail::ingest
