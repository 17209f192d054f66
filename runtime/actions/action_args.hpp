#pragma once
// The arguments of one invocation, by parameter name, as JSON values.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace zelk_actions {

class ActionArgs {
 public:
  ActionArgs() = default;
  // Takes the members of a JSON object; anything else gives no arguments.
  static ActionArgs from_json(const base::json::Value& object);

  ActionArgs& set(std::string name, base::json::Value value);

  // The text of a string argument; absent when missing or not a string.
  std::optional<std::string> text(std::string_view name) const;
  // The elements of an array argument; empty when missing or not an array.
  std::vector<base::json::Value> array(std::string_view name) const;
  // The argument as given, of any shape; null when missing.
  const base::json::Value* find(std::string_view name) const;

 private:
  std::map<std::string, base::json::Value, std::less<>> values_;
};

}  // namespace zelk_actions
