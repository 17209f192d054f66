#pragma once
// Recipients written into the composer's address fields (reply, reply all, edit a draft) in a
// form that the outgoing builder's recipient parser reads back to the same addresses.
#include <span>
#include <string>

#include "records/message.hpp"

namespace mail::compose {

// "Name <address>", or the bare address. The parser splits at every "," and ";" and reads "<"
// ">" and quotes as delimiters, so those characters (and control characters) are dropped from the
// name; a name left blank gives the bare address.
std::string recipient_text(const Contact& contact);

// Each contact as `recipient_text`, joined with ", ".
std::string recipient_list_text(std::span<const Contact> contacts);

}  // namespace mail::compose
