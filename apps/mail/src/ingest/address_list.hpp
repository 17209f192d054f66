#pragma once
// RFC 5322 address lists as they arrive, not as they should be: display names with encoded
// words, "Name" <> with an empty address, groups (flattened), comments, stray brackets.
#include <string>
#include <string_view>
#include <vector>

#include "records/message.hpp"

namespace mail::ingest {

struct ParsedAddress {
  std::string name;     // decoded display name; empty when there is none
  std::string address;  // empty when the entry names no address
};

// Every mailbox of an unfolded or folded header value, group members in place of their group.
// Names and addresses are valid UTF-8.
std::vector<ParsedAddress> parse_address_list(std::string_view header_value);

// An empty name becomes absent; the address is kept even when empty.
Contact contact_from_addr(const ParsedAddress& parsed);
Contact contact_from_addr(ParsedAddress&& parsed);

}  // namespace mail::ingest
