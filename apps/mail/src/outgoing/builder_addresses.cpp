/*
 * Turns contacts into a GMime address list, one mailbox per contact in input order.
 */
#include "outgoing/builder_addresses.hpp"

namespace mail::outgoing {

base::GObjectPtr<InternetAddressList> to_builder_addresses(const std::vector<Contact>& contacts) {
  ensure_gmime_ready();
  auto list = adopt(internet_address_list_new());
  for (const Contact& contact : contacts) {
    // An empty name is passed as null, so the mailbox is written as a bare address and gets no
    // empty display name.
    const char* name = contact.name && !contact.name->empty() ? contact.name->c_str() : nullptr;
    auto mailbox = adopt(internet_address_mailbox_new(name, contact.address.c_str()));
    internet_address_set_charset(mailbox.get(), "utf-8");
    internet_address_list_add(list.get(), mailbox.get());
  }
  return list;
}

}  // namespace mail::outgoing
