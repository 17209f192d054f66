/*
 * Writing starts at write_variant, which visits the held alternative and lets write_alternative
 * choose one of three encodings from that type's Shape. With `inner`, it writes the name wrapping
 * that one member's own JSON. With an empty `members` tuple, it writes a bare unit name. Otherwise
 * it writes the name wrapping an object of the members. Reading reverses this: read_tagged splits
 * the name from its optional data, read_variant_at picks the alternative whose Shape name matches,
 * and read_alternative decodes the data the same three ways. Every failure travels back as a
 * string, and the first one met is the one returned.
 */
#pragma once
// Shared reading and writing of the formats' plain structs and externally tagged variants, from a
// description of each type: Shape<T> gives its variant name and its fields (member pointers in
// field order). Every field described here is required; structs with defaults have their own
// codec. Internal to the formats library.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json.hpp"

namespace mail::formats_detail {

using base::json::Value;

// A field's JSON key paired with the member pointer used to read and write it on an S.
template <class S, class M>
struct Member {
  std::string_view name;
  M S::*pointer;
};

template <class S, class M>
constexpr Member<S, M> member(std::string_view name, M S::*pointer) {
  return {name, pointer};
}

// Specialised per type: `name`, and either `members` (a tuple of Member, empty for a variant
// without data) or `inner` (the one member that a variant wraps whole, as SaveDraft its draft).
template <class T>
struct Shape;

template <class T>
concept Wrapping = requires {
  Shape<T>::inner;
};

template <class S, class Members>
Value write_members(const S& s, const Members& members) {
  base::json::ObjectWriter out;
  // The comma fold writes the fields in the order of the members tuple, so that order is the key
  // order in the output.
  std::apply([&](const auto&... m) { (out.field(m.name, s.*(m.pointer)), ...); }, members);
  return out.done();
}

template <class S, class Members>
std::expected<S, std::string> read_members(const Value& v, const Members& members) {
  auto fields = std::apply(
      [&](const auto&... m) {
        // The object is opened with exactly the described member names as its known keys.
        return base::json::Fields::open(v, {m.name...}, base::json::ArrayForm::accepted);
      },
      members);
  if (!fields) return std::unexpected(fields.error());
  // S is default-constructed first, then each member is assigned, so every described type needs a
  // default constructor.
  S s{};
  std::optional<std::string> error;
  auto one = [&](const auto& m) {
    // After the first failure, the remaining members are not read. The error therefore names the
    // earliest failing field in tuple order.
    if (error) return;
    using T = std::remove_cvref_t<decltype(s.*(m.pointer))>;
    auto value = fields->template required<T>(m.name);
    if (!value) {
      error = value.error();
    } else {
      s.*(m.pointer) = std::move(*value);
    }
  };
  std::apply([&](const auto&... m) { (one(m), ...); }, members);
  if (error) return std::unexpected(*error);
  return s;
}

template <class A>
Value write_alternative(const A& alternative) {
  using S = Shape<A>;
  // Wrapping is tested first, so a Shape with `inner` never has its `members` consulted.
  if constexpr (Wrapping<A>) {
    return base::json::variant(S::name, base::json::write(alternative.*(S::inner)));
  } else if constexpr (std::tuple_size_v<std::remove_cvref_t<decltype(S::members)>> == 0) {
    return base::json::unit_variant(S::name);
  } else {
    return base::json::variant(S::name, write_members(alternative, S::members));
  }
}

template <class A>
std::expected<A, std::string> read_alternative(const Value* data) {
  using S = Shape<A>;
  if constexpr (Wrapping<A>) {
    // A null data pointer means the tag came without data, the bare-name form, which a wrapped or
    // struct alternative cannot accept.
    if (!data) return std::unexpected("invalid type: unit variant, expected newtype variant");
    auto inner = base::json::read<std::remove_cvref_t<decltype(A{}.*(S::inner))>>(*data);
    if (!inner) return std::unexpected(inner.error());
    A a{};
    a.*(S::inner) = std::move(*inner);
    return a;
  } else if constexpr (std::tuple_size_v<std::remove_cvref_t<decltype(S::members)>> == 0) {
    // {"Name":null} equals the bare string "Name".
    if (data && !data->is_null()) {
      // Any data other than null is refused, so {"ComposeNew":{}} fails while "ComposeNew" and
      // {"ComposeNew":null} both read.
      return std::unexpected(base::json::detail::type_error("unit variant", *data));
    }
    return A{};
  } else {
    if (!data) return std::unexpected("invalid type: unit variant, expected struct variant");
    return read_members<A>(*data, S::members);
  }
}

template <class V>
Value write_variant(const V& value) {
  return std::visit([](const auto& a) { return write_alternative(a); }, value);
}

// Lists every alternative's name, each in backticks and separated by ", ". For two alternatives
// named A and B, the result is "`A`, `B`".
template <class V, std::size_t... I>
std::string variant_names(std::index_sequence<I...>) {
  std::string out;
  auto add = [&](std::string_view name) {
    if (!out.empty()) out += ", ";
    out += '`';
    out += name;
    out += '`';
  };
  (add(Shape<std::variant_alternative_t<I, V>>::name), ...);
  return out;
}

template <class V, std::size_t... I>
std::expected<V, std::string> read_variant_at(const base::json::Tagged& tagged,
                                              std::index_sequence<I...> all) {
  std::optional<std::expected<V, std::string>> out;
  // The first alternative whose Shape name matches the tag is the only one tried. If its data
  // fails to read, that error is returned and no later alternative with the same name gets a
  // chance.
  auto try_one = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
    using A = std::variant_alternative_t<N, V>;
    if (out || tagged.name != Shape<A>::name) return;
    auto a = read_alternative<A>(tagged.data);
    if (a) {
      // in_place_index builds the variant at position N, which stays correct even if two
      // alternatives share a C++ type.
      out = V{std::in_place_index<N>, std::move(*a)};
    } else {
      out = std::unexpected(std::move(a.error()));
    }
  };
  (try_one(std::integral_constant<std::size_t, I>{}), ...);
  if (out) return std::move(*out);
  // With no match, the message names the unknown tag and lists every accepted name, such as
  // "unknown variant `Foo`, expected one of `ComposeNew`, ...".
  return std::unexpected("unknown variant `" + tagged.name + "`, expected one of " +
                         variant_names<V>(all));
}

template <class V>
std::expected<V, std::string> read_variant(const Value& v) {
  auto tagged = base::json::read_tagged(v);
  if (!tagged) return std::unexpected(tagged.error());
  return read_variant_at<V>(*tagged, std::make_index_sequence<std::variant_size_v<V>>{});
}

}  // namespace mail::formats_detail
