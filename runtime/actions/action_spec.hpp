#pragma once
// The declaration of one action of a resource: what it is called, what it takes, how its
// arguments become a payload, and the marks the framework shows or checks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_args.hpp"
#include "actions/encoded_action.hpp"
#include "base/json.hpp"

namespace zelk_actions {

enum class ActionClass { DocumentChange, EffectOperation, ViewOperation };

enum class ParamKind { Text, Array };

struct ActionParam {
  std::string name;
  std::string description;
  ParamKind kind = ParamKind::Text;
  std::optional<base::json::Value> schema;
  bool required = true;
  bool repeated = false;

  static ActionParam text(std::string name, std::string description);
  static ActionParam array(std::string name, std::string description);
  ActionParam& with_schema(base::json::Value schema);
};

struct ActionContract {
  std::vector<std::string> tags;
  std::optional<std::string> kind;
  // Further marks for whoever runs the action on a person's behalf.
  bool needs_network = false;
  bool needs_confirmation = false;
  bool sensitive = false;
};

struct Unavailability {
  std::string code;
  std::string message;
};

using InputFunction = std::function<EncodedAction(const ActionArgs&)>;

struct ActionSpec {
  std::string id;
  std::string title;
  std::optional<std::string> placeholder;
  std::vector<ActionParam> params;
  std::shared_ptr<const InputFunction> input;
  ActionClass action_class = ActionClass::DocumentChange;
  bool is_destructive = false;
  std::optional<ActionContract> contract;
  std::optional<Unavailability> unavailable;
  bool local_first = false;  // the hint flag of document changes
  // When set, every payload the input yields must be of this kind.
  std::optional<std::string> payload_kind;

  ActionSpec& with_placeholder(std::string text);
  ActionSpec& with_param(ActionParam param);
  ActionSpec& destructive();
  ActionSpec& with_contract(ActionContract contract);
  ActionSpec& unavailable_because(std::string code, std::string message);
  ActionSpec& with_local_first(bool on = true);
  ActionSpec& with_payload_kind(std::string kind);

  // Runs the input function on the arguments, then the declared payload kind check.
  EncodedAction invoke(const ActionArgs& args) const;
};

}  // namespace zelk_actions
