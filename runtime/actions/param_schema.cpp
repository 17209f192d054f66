/*
 * Checks a JSON value against a small schema subset and reports the first violation as text, then
 * applies this to each given argument of an action whose parameter has a schema. The order is
 * type, then a string's validity and length, then an array's item count, then each item
 * recursively; the first failure ends the check.
 */
#include "actions/param_schema.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/utf8.hpp"

namespace zelk_actions {
namespace {

using base::json::Value;

bool has_type(const Value& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  if (type == "number") return value.is_number();
  if (type == "integer") return value.is_number_integer();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  // A type name outside the list matches no value, so a misspelled "type" refuses every value.
  return false;
}

// The bound under `key`: absent, a count, or an error for a bound that is no count.
std::expected<std::optional<std::uint64_t>, std::string> bound(const Value& schema,
                                                               const char* key) {
  const auto it = schema.find(key);
  if (it == schema.end()) return std::nullopt;
  // The sign is checked before reading the bound as unsigned, so -1 is an error instead of
  // wrapping to a huge count; a fraction such as 2.5 is also an error.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0) {
    return std::unexpected(std::string("schema bound ") + key + " is not a count");
  }
  return it->get<std::uint64_t>();
}

std::expected<void, std::string> check_count(const Value& schema, const char* min_key,
                                             const char* max_key, std::uint64_t count,
                                             std::string_view unit) {
  // A malformed bound is an error even when the count satisfies the other bound; the min bound's
  // error is reported first.
  auto min = bound(schema, min_key);
  if (!min) return std::unexpected(min.error());
  auto max = bound(schema, max_key);
  if (!max) return std::unexpected(max.error());
  // With "minLength": 3 and the text "ab", the count is 2, giving "fewer than 3 characters".
  if (*min && count < **min) {
    return std::unexpected("fewer than " + std::to_string(**min) + " " + std::string(unit));
  }
  if (*max && count > **max) {
    return std::unexpected("more than " + std::to_string(**max) + " " + std::string(unit));
  }
  return {};
}

std::expected<void, std::string> at(std::string_view where, std::expected<void, std::string> r) {
  if (r) return r;
  // Prefixes are nested: for an item failing inside element 2 of an outer array, the inner call
  // gives "[0]: …" and this wraps it to "[2]: [0]: …".
  return std::unexpected(std::string(where) + ": " + r.error());
}

}  // namespace

std::expected<void, std::string> check_schema(const Value& schema, const Value& value) {
  if (!schema.is_object()) return std::unexpected("the schema is not an object");
  if (const auto type = schema.find("type"); type != schema.end()) {
    // A "type" that is not a string refuses any value.
    if (!type->is_string() || !has_type(value, type->get_ref<const std::string&>())) {
      return std::unexpected("not of type " + base::json::dump(*type));
    }
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // Invalid text is refused before counting, so the length bounds are only ever applied to valid
    // UTF-8.
    if (!base::utf8::is_valid(text)) return std::unexpected("not valid UTF-8");
    if (auto r =
            check_count(schema, "minLength", "maxLength", base::utf8::count(text), "characters");
        !r) {
      return r;
    }
  }
  // Only strings and arrays get checks beyond "type"; an object passes on its type alone.
  if (value.is_array()) {
    if (auto r = check_count(schema, "minItems", "maxItems", value.size(), "items"); !r) return r;
    if (const auto items = schema.find("items"); items != schema.end()) {
      std::size_t index = 0;
      for (const Value& item : value) {
        // Items are checked in order and the index counts from zero, so the first bad element is
        // the one reported.
        if (auto r = check_schema(*items, item); !r) {
          return at("[" + std::to_string(index) + "]", std::move(r));
        }
        ++index;
      }
    }
  }
  return {};
}

std::expected<void, ActionRefusal> check_arguments(const ActionSpec& spec, const ActionArgs& args) {
  for (const ActionParam& param : spec.params) {
    // A parameter with no schema, or with no argument given, is skipped; arguments that match no
    // declared parameter are never checked.
    if (!param.schema) continue;
    const Value* given = args.find(param.name);
    if (!given) continue;
    if (auto r = check_schema(*param.schema, *given); !r) {
      // The violation is appended after the name, e.g. "Argument to [1]: " followed by the item's
      // error.
      return std::unexpected(
          ActionRefusal{"zelk.invalid_arguments", "Argument " + param.name + " " + r.error()});
    }
  }
  return {};
}

}  // namespace zelk_actions
