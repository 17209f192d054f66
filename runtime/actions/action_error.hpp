#pragma once
// Why an action was not carried out. `text` is what a person is shown.
#include <string>
#include <string_view>

namespace zelk_actions {

struct ActionError {
  enum class Kind {
    Rejected,            // the executor refused; `message` is its human-readable reason
    UndecodablePayload,  // the payload bytes are not a value of the kind
    UnknownKind,         // no factory is registered under the kind
    Encoding,            // the typed value could not be encoded
  };

  Kind kind = Kind::Rejected;
  std::string payload_kind;
  std::string message;

  static ActionError rejected(std::string message);
  static ActionError undecodable(std::string_view payload_kind, std::string parser_error);
  static ActionError unknown_kind(std::string_view payload_kind);
  static ActionError encoding(std::string_view payload_kind, std::string error);

  std::string text() const;
  bool operator==(const ActionError&) const = default;
};

}  // namespace zelk_actions
