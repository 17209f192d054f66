/*
 * Chaining setters for parameters and action specs, each returning the object it changed, plus
 * `invoke`, which turns arguments into an encoded payload.
 */
#include "actions/action_spec.hpp"

#include "actions/resource.hpp"

namespace zelk_actions {

ActionParam ActionParam::text(std::string name, std::string description) {
  // In field order these are name, description, kind, no schema, required, and not repeated;
  // `array` below differs only in its kind.
  return {std::move(name), std::move(description), ParamKind::Text, std::nullopt, true, false};
}

ActionParam ActionParam::array(std::string name, std::string description) {
  return {std::move(name), std::move(description), ParamKind::Array, std::nullopt, true, false};
}

ActionParam& ActionParam::with_schema(base::json::Value s) {
  schema = std::move(s);
  return *this;
}

ActionSpec& ActionSpec::with_placeholder(std::string text) {
  placeholder = std::move(text);
  return *this;
}

ActionSpec& ActionSpec::with_param(ActionParam param) {
  params.push_back(std::move(param));
  return *this;
}

ActionSpec& ActionSpec::destructive() {
  is_destructive = true;
  return *this;
}

ActionSpec& ActionSpec::with_contract(ActionContract c) {
  contract = std::move(c);
  return *this;
}

ActionSpec& ActionSpec::unavailable_because(std::string code, std::string message) {
  unavailable = Unavailability{std::move(code), std::move(message)};
  return *this;
}

ActionSpec& ActionSpec::with_local_first(bool on) {
  local_first = on;
  return *this;
}

ActionSpec& ActionSpec::with_payload_kind(std::string kind) {
  payload_kind = std::move(kind);
  return *this;
}

EncodedAction ActionSpec::invoke(const ActionArgs& args) const {
  // A null pointer and an empty function both refuse with "zelk.no_input" instead of being called.
  if (!input || !*input) return refuse("zelk.no_input", "The action takes no input");
  EncodedAction out = (*input)(args);
  // With a declared kind, a payload of any other kind becomes a refusal; a refusal from the input
  // passes through unchanged.
  if (payload_kind) return resource::enforce_operation_type(std::move(out), *payload_kind);
  return out;
}

}  // namespace zelk_actions
