/*
 * Parses JSON through nlohmann-json's event callback so that too-deep nesting and duplicated keys
 * are refused, and builds the error texts that the header's read templates return. Fields reads
 * struct fields by name from an object or, where accepted, by position from an array.
 * Tagged-enumeration helpers read and write the bare-string and one-key-object forms. Failures
 * come back as strings; parse turns the library's exceptions into them.
 */
#include "base/json.hpp"

#include <set>

namespace base::json {
namespace {

std::string type_name(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return "a boolean";
    case Value::value_t::string:
      return "a string";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return "an integer";
    case Value::value_t::number_float:
      return "a floating-point number";
    case Value::value_t::array:
      return "an array";
    case Value::value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

}  // namespace

std::expected<Value, std::string> parse(std::string_view text, std::size_t max_depth) {
  // One key set per open object, innermost last, so a key repeated within one object is caught at
  // any depth while sibling or nested objects may reuse it.
  std::vector<std::set<std::string>> open_objects;
  std::string refusal;
  auto callback = [&](int depth, nlohmann::json::parse_event_t event, Value& parsed) {
    // After a refusal every later event is rejected too, and the first reason recorded is the one
    // returned.
    if (!refusal.empty()) return false;
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
        open_objects.emplace_back();
        [[fallthrough]];
      case E::array_start:
        // Objects reach this check through the fallthrough, so arrays and objects share one depth
        // limit.
        if (static_cast<std::size_t>(depth) >= max_depth) refusal = "nesting too deep";
        break;
      case E::object_end:
        // Only objects push a set, since arrays have no keys.
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case E::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          refusal = "duplicate field `" + parsed.get<std::string>() + "`";
        }
        break;
      default:
        break;
    }
    return refusal.empty();
  };
  try {
    Value out = Value::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
    // A refusing callback may end without an exception, so the reason is checked after a normal
    // return as well; in the catch it also takes precedence over the library's message.
    if (!refusal.empty()) return std::unexpected(refusal);
    return out;
  } catch (const nlohmann::json::exception& e) {
    if (!refusal.empty()) return std::unexpected(refusal);
    return std::unexpected(std::string(e.what()));
  }
}

std::string dump(const Value& value) {
  // Indent -1 gives compact text; the replace handler substitutes invalid UTF-8 instead of
  // throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace detail {

std::string type_error(std::string_view expected, const Value& got) {
  return "invalid type: " + type_name(got) + ", expected " + std::string(expected);
}

std::expected<std::uint64_t, std::string> read_unsigned(const Value& v, std::uint64_t max,
                                                        std::string_view what) {
  std::uint64_t n;
  // A non-negative integer may be held as unsigned or as signed, so both are accepted; a fraction
  // such as 1.0 is held as floating-point and is a type error.
  if (v.is_number_unsigned()) {
    n = v.get<std::uint64_t>();
  } else if (v.is_number_integer()) {
    const auto s = v.get<std::int64_t>();
    if (s < 0)
      return std::unexpected("invalid value: " + std::to_string(s) + ", expected " +
                             std::string(what));
    n = static_cast<std::uint64_t>(s);
  } else {
    return std::unexpected(type_error(what, v));
  }
  // Reading a uint8_t passes max 255, so 300 gives "invalid value: 300, expected an integer at
  // most 255".
  if (n > max) {
    return std::unexpected("invalid value: " + std::to_string(n) +
                           ", expected an integer at most " + std::to_string(max));
  }
  return n;
}

std::expected<std::int64_t, std::string> read_signed(const Value& v, std::int64_t min,
                                                     std::int64_t max, std::string_view what) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    // Compared before the cast, so 2^63 against the int64 maximum is refused rather than wrapping
    // to a negative value.
    if (n > static_cast<std::uint64_t>(max)) {
      return std::unexpected("invalid value: " + std::to_string(n) + ", expected " +
                             std::string(what) + " at most " + std::to_string(max));
    }
    return static_cast<std::int64_t>(n);
  }
  if (!v.is_number_integer()) return std::unexpected(type_error(what, v));
  const auto n = v.get<std::int64_t>();
  if (n < min || n > max) {
    return std::unexpected("invalid value: " + std::to_string(n) + ", expected " +
                           std::string(what) + " in range");
  }
  return n;
}

}  // namespace detail

std::expected<Fields, std::string> Fields::open(const Value& v,
                                                std::initializer_list<std::string_view> names,
                                                ArrayForm form) {
  // Fields keeps a pointer to v and the name views, so v and the strings the names point to must
  // outlive it.
  if (v.is_object()) return Fields(&v, std::vector<std::string_view>(names));
  if (v.is_array() && form == ArrayForm::accepted) {
    // A shorter array is allowed, and its absent trailing fields count as missing; a longer one is
    // refused.
    if (v.size() > names.size()) {
      return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected at most " +
                             std::to_string(names.size()) + " elements");
    }
    return Fields(&v, std::vector<std::string_view>(names));
  }
  return std::unexpected(
      detail::type_error(form == ArrayForm::accepted ? "an object or an array" : "an object", v));
}

const Value* Fields::find(std::string_view name) const {
  if (value_->is_object()) {
    auto it = value_->find(std::string(name));
    return it == value_->end() ? nullptr : &*it;
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // In array form a name's position is its index: with names a, b, c and [1, 2], c is index 2
    // and missing.
    if (names_[i] == name) return i < value_->size() ? &(*value_)[i] : nullptr;
  }
  return nullptr;
}

std::string Fields::missing(std::string_view name) const {
  if (value_->is_array()) {
    return "invalid length " + std::to_string(value_->size()) + ", field `" + std::string(name) +
           "` is missing";
  }
  return "missing field `" + std::string(name) + "`";
}

std::string Fields::field_error(std::string_view name, const std::string& error) {
  return "`" + std::string(name) + "`: " + error;
}

std::expected<Tagged, std::string> read_tagged(const Value& v) {
  if (v.is_string()) return Tagged{v.get<std::string>(), nullptr};
  if (v.is_object()) {
    // Exactly one key: both {} and {"A": 1, "B": 2} are refused.
    if (v.size() != 1) {
      return std::unexpected("invalid enumeration: expected an object with exactly one key, got " +
                             std::to_string(v.size()));
    }
    auto it = v.begin();
    // data points into v and stays valid only while v does.
    return Tagged{it.key(), &it.value()};
  }
  return std::unexpected(detail::type_error("a string or an object with one key", v));
}

Value unit_variant(std::string_view name) {
  return Value(std::string(name));
}

Value variant(std::string_view name, Value data) {
  Value out = Value::object();
  out[std::string(name)] = std::move(data);
  return out;
}

}  // namespace base::json
