#pragma once
// Contacts as a GMime address list: one mailbox per contact, with its display name when it has
// one; display names are marked UTF-8 so GMime encodes them as RFC 2047 UTF-8 words.
#include <gmime/gmime.h>

#include <vector>

#include "outgoing/gmime_handle.hpp"
#include "records/message.hpp"

namespace mail::outgoing {

base::GObjectPtr<InternetAddressList> to_builder_addresses(const std::vector<Contact>& contacts);

}  // namespace mail::outgoing
