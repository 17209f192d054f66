#pragma once
// Checking an invocation's arguments against the JSON schemas of its declared parameters. The
// schemas use a small subset: "type" (string, array, object, number, integer, boolean, null),
// "minLength"/"maxLength" (counted in characters), "minItems"/"maxItems" and "items".
// Keywords outside the subset are ignored; a bound that is not a non-negative integer refuses
// every value, so a mistyped schema never lets everything through.
#include <expected>
#include <string>

#include "actions/action_args.hpp"
#include "actions/action_spec.hpp"
#include "actions/encoded_action.hpp"
#include "base/json.hpp"

namespace zelk_actions {

// The first violation as a short text naming where it is ("[3]: longer than 128 characters").
std::expected<void, std::string> check_schema(const base::json::Value& schema,
                                              const base::json::Value& value);

// Checks each given argument whose parameter declares a schema; a parameter that was not given
// is left to the input function. Refusal code "zelk.invalid_arguments".
std::expected<void, ActionRefusal> check_arguments(const ActionSpec& spec, const ActionArgs& args);

}  // namespace zelk_actions
