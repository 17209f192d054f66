#pragma once
// A node of an application's action tree: an id, a kind, a title, its actions and its children,
// plus the framework's ways of declaring an action.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_spec.hpp"

namespace zelk_actions {

struct Resource {
  std::string id;
  std::string kind;
  std::string title;
  std::vector<ActionSpec> actions;
  std::vector<Resource> children;

  Resource(std::string id, std::string kind, std::string title);
  Resource& with_action(ActionSpec action);
  Resource& with_child(Resource child);
};

namespace resource {

// An action whose input always yields the same payload (or refusal).
ActionSpec payload(std::string id, std::string title, ActionClass action_class,
                   EncodedAction encoded);
// An action whose payload is computed from the invocation's arguments.
ActionSpec derive_input(std::string id, std::string title, ActionClass action_class,
                        InputFunction input);
// A document change with one text parameter "value" (an empty text when absent).
ActionSpec text_input(std::string id, std::string title, std::string description,
                      std::string placeholder,
                      std::function<EncodedAction(std::string_view)> handler);
// Passes a payload of the expected kind through and refuses one of any other kind.
EncodedAction enforce_operation_type(EncodedAction encoded, std::string_view kind);

}  // namespace resource
}  // namespace zelk_actions
