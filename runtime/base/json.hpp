#pragma once
// The program's JSON rules over nlohmann-json: compact text with keys in declaration order and
// absent optionals as null, externally tagged enumerations; strict reading that skips undeclared
// keys but refuses duplicated keys (at any depth), missing required keys, wrong types, integers
// out of range, fractions where an integer is declared, and trailing text. Error texts name the
// key.
//
// A type T joins by specialising Codec<T>:
//   template <> struct base::json::Codec<T> {
//     static Value write(const T&);
//     static std::expected<T, std::string> read(const Value&);
//   };
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base::json {

using Value = nlohmann::ordered_json;

// Parses one JSON text. Nesting deeper than `max_depth` is refused.
std::expected<Value, std::string> parse(std::string_view text, std::size_t max_depth = 128);

// Compact text; invalid UTF-8 in strings (which should never get in) is replaced.
std::string dump(const Value& value);

template <class T>
struct Codec;

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

std::string type_error(std::string_view expected, const Value& got);
std::expected<std::uint64_t, std::string> read_unsigned(const Value& v, std::uint64_t max,
                                                        std::string_view type_name);
std::expected<std::int64_t, std::string> read_signed(const Value& v, std::int64_t min,
                                                     std::int64_t max, std::string_view type_name);
}  // namespace detail

// Reads a value of type T.
template <class T>
std::expected<T, std::string> read(const Value& v) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return std::unexpected(detail::type_error("a boolean", v));
    return v.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return std::unexpected(detail::type_error("a string", v));
    return v.get<std::string>();
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    auto n = detail::read_unsigned(v, std::numeric_limits<T>::max(), "an unsigned integer");
    if (!n) return std::unexpected(n.error());
    return static_cast<T>(*n);
  } else if constexpr (std::is_integral_v<T>) {
    auto n = detail::read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                 "an integer");
    if (!n) return std::unexpected(n.error());
    return static_cast<T>(*n);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return std::unexpected(detail::type_error("a number", v));
    return v.get<T>();
  } else if constexpr (detail::is_optional<T>::value) {
    if (v.is_null()) return T{};
    auto inner = read<typename T::value_type>(v);
    if (!inner) return std::unexpected(inner.error());
    return T{std::move(*inner)};
  } else if constexpr (detail::is_vector<T>::value) {
    if (!v.is_array()) return std::unexpected(detail::type_error("an array", v));
    T out;
    out.reserve(v.size());
    std::size_t index = 0;
    for (const Value& item : v) {
      auto element = read<typename T::value_type>(item);
      if (!element) return std::unexpected("[" + std::to_string(index) + "]: " + element.error());
      out.push_back(std::move(*element));
      ++index;
    }
    return out;
  } else {
    return Codec<T>::read(v);
  }
}

// Writes a value of type T.
template <class T>
Value write(const T& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                std::is_arithmetic_v<T>) {
    return Value(value);
  } else if constexpr (detail::is_optional<T>::value) {
    return value ? write(*value) : Value(nullptr);
  } else if constexpr (detail::is_vector<T>::value) {
    Value out = Value::array();
    for (const auto& item : value) out.push_back(write(item));
    return out;
  } else {
    return Codec<T>::write(value);
  }
}

// Reads T from JSON text (parse, then read).
template <class T>
std::expected<T, std::string> from_text(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  return read<T>(*parsed);
}

template <class T>
std::string to_text(const T& value) {
  return dump(write(value));
}

// Whether a struct may also be given as an array of its field values in field order.
enum class ArrayForm { refused, accepted };

// The fields of one struct being read, in object form (undeclared keys skipped) or, where
// accepted, array form.
class Fields {
 public:
  static std::expected<Fields, std::string> open(const Value& v,
                                                 std::initializer_list<std::string_view> names,
                                                 ArrayForm form = ArrayForm::refused);

  template <class T>
  std::expected<T, std::string> required(std::string_view name) const {
    const Value* v = find(name);
    if (!v) return std::unexpected(missing(name));
    auto out = read<T>(*v);
    if (!out) return std::unexpected(field_error(name, out.error()));
    return out;
  }

  // A missing field gives `fallback`; for an optional T, null gives absent as usual.
  template <class T>
  std::expected<T, std::string> or_default(std::string_view name, T fallback) const {
    const Value* v = find(name);
    if (!v) return fallback;
    auto out = read<T>(*v);
    if (!out) return std::unexpected(field_error(name, out.error()));
    return out;
  }

  bool has(std::string_view name) const { return find(name) != nullptr; }

 private:
  Fields(const Value* value, std::vector<std::string_view> names)
      : value_(value), names_(std::move(names)) {}
  const Value* find(std::string_view name) const;
  std::string missing(std::string_view name) const;
  static std::string field_error(std::string_view name, const std::string& error);

  const Value* value_;
  std::vector<std::string_view> names_;
};

// Moves a field read through `Fields` into `into`, or keeps the first error: a record read
// field by field reports the first field that failed.
template <class T>
bool take(std::expected<T, std::string> result, T& into, std::string& error) {
  if (!error.empty()) return false;
  if (!result) {
    error = std::move(result.error());
    return false;
  }
  into = std::move(*result);
  return true;
}

// Builds an object with keys in the order they are added.
class ObjectWriter {
 public:
  template <class T>
  ObjectWriter& field(std::string_view name, const T& value) {
    object_[std::string(name)] = write(value);
    return *this;
  }
  Value done() { return std::move(object_); }

 private:
  Value object_ = Value::object();
};

// An externally tagged enumeration value as read: the variant name and its data (null for a
// bare string).
struct Tagged {
  std::string name;
  const Value* data;  // points into the value read; nullptr for the bare-string form
};

std::expected<Tagged, std::string> read_tagged(const Value& v);

// A variant without data: the bare string of its name.
Value unit_variant(std::string_view name);
// A variant with data: {"Name": data}.
Value variant(std::string_view name, Value data);

}  // namespace base::json
