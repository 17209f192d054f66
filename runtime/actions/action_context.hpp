#pragma once
// Who runs an action and on whose behalf, carried along with a dispatch for the framework's
// records.
#include <string>

namespace zelk_actions {

struct ActionContext {
  std::string app_id;
  std::string app_name;
  std::string label;
  std::string invoker;      // who asked: a person, a command palette, an automation
  std::string resource_id;  // the resource the action was listed under, when one was

  // This context with every empty field taken from `host`.
  ActionContext enriched_by(const ActionContext& host) const;
  bool operator==(const ActionContext&) const = default;
};

}  // namespace zelk_actions
