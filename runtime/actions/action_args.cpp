/*
 * Holds an invocation's arguments in a map sorted by name and reads them back by shape. A missing
 * argument, or one of the wrong shape, gives an empty result rather than an error; `text` and
 * `array` return copies, while `find` returns a pointer into the map.
 */
#include "actions/action_args.hpp"

namespace zelk_actions {

ActionArgs ActionArgs::from_json(const base::json::Value& object) {
  ActionArgs args;
  if (!object.is_object()) return args;
  // A value that is not an object yields an empty ActionArgs; for an object, each member becomes
  // one argument under its key.
  for (const auto& [key, value] : object.items()) args.values_.insert_or_assign(key, value);
  return args;
}

ActionArgs& ActionArgs::set(std::string name, base::json::Value value) {
  values_.insert_or_assign(std::move(name), std::move(value));
  return *this;
}

std::optional<std::string> ActionArgs::text(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end() || !it->second.is_string()) return std::nullopt;
  return it->second.get<std::string>();
}

std::vector<base::json::Value> ActionArgs::array(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end() || !it->second.is_array()) return {};
  return std::vector<base::json::Value>(it->second.begin(), it->second.end());
}

const base::json::Value* ActionArgs::find(std::string_view name) const {
  const auto it = values_.find(name);
  // The pointer refers to the map's own node, so it stays valid while this ActionArgs lives; a
  // later `set` of the same name changes what it points at.
  return it == values_.end() ? nullptr : &it->second;
}

}  // namespace zelk_actions
