/*
 * Factory functions build each kind of action error, and `text` renders the sentence a person
 * sees. A rejection carries no payload kind, and an unknown kind carries no message.
 */
#include "actions/action_error.hpp"

namespace zelk_actions {

ActionError ActionError::rejected(std::string message) {
  return {Kind::Rejected, {}, std::move(message)};
}

ActionError ActionError::undecodable(std::string_view payload_kind, std::string parser_error) {
  return {Kind::UndecodablePayload, std::string(payload_kind), std::move(parser_error)};
}

ActionError ActionError::unknown_kind(std::string_view payload_kind) {
  return {Kind::UnknownKind, std::string(payload_kind), {}};
}

ActionError ActionError::encoding(std::string_view payload_kind, std::string error) {
  return {Kind::Encoding, std::string(payload_kind), std::move(error)};
}

std::string ActionError::text() const {
  switch (kind) {
    case Kind::Rejected:
      return message;
    case Kind::UndecodablePayload:
      // With kind "mail.send" and message "bad field", this gives "payload of kind mail.send could
      // not be decoded: bad field".
      return "payload of kind " + payload_kind + " could not be decoded: " + message;
    case Kind::UnknownKind:
      return "no executor is registered for payload kind " + payload_kind;
    case Kind::Encoding:
      return "payload of kind " + payload_kind + " could not be encoded: " + message;
  }
  // Reached only for a kind value outside the enumerators, such as one cast from an integer; the
  // message is then shown as it is.
  return message;
}

}  // namespace zelk_actions
