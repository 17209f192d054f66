#pragma once
// What an action's input function yields: a payload (its kind and encoded bytes) for an
// executor or an operation hook, or a refusal with a code and a message.
#include <expected>
#include <string>
#include <string_view>

namespace zelk_actions {

struct ActionPayload {
  std::string kind;
  std::string bytes;
  bool operator==(const ActionPayload&) const = default;
};

struct ActionRefusal {
  std::string code;  // e.g. "zelk.invalid_arguments"
  std::string message;
  bool operator==(const ActionRefusal&) const = default;
};

using EncodedAction = std::expected<ActionPayload, ActionRefusal>;

inline EncodedAction refuse(std::string code, std::string message) {
  return std::unexpected(ActionRefusal{std::move(code), std::move(message)});
}

}  // namespace zelk_actions
