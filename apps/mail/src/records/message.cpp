/*
 * Builds Contact and MailAttachment values. Every Contact constructor ends in from_parts, which
 * stores an empty name as absent.
 */
#include "records/message.hpp"

namespace mail {

Contact Contact::make(std::string_view name, std::string_view address) {
  return from_parts(std::string(name), std::string(address));
}

Contact Contact::from_parts(std::string name, std::string address) {
  Contact c;
  if (!name.empty()) c.name = std::move(name);
  c.address = std::move(address);
  return c;
}

Contact Contact::from_address(std::string_view address) {
  return from_parts({}, std::string(address));
}

std::string Contact::label() const {
  return name && !name->empty() ? *name : address;
}

std::string Contact::display() const {
  // With name "Ann" and address "x" this gives "Ann <x>"; with an absent or empty name it gives
  // "x". No quoting is applied to the name.
  if (name && !name->empty()) return *name + " <" + address + ">";
  return address;
}

MailAttachment MailAttachment::declared(std::string_view filename, std::string_view mime,
                                        std::uint64_t size) {
  MailAttachment a;
  a.filename = filename;
  a.mime = mime;
  a.size = size;
  return a;
}

}  // namespace mail
