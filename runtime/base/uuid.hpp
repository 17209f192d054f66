#pragma once
// 16-byte identifiers, written in the lowercase hyphenated 8-4-4-4-12 form.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A random version-4 id (libuuid).
  static Uuid new_v4();
  // Accepts the hyphenated form in either case; anything else is absent.
  static std::optional<Uuid> parse(std::string_view text);

  std::string to_string() const;
  bool is_nil() const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace base

template <>
struct std::hash<base::Uuid> {
  std::size_t operator()(const base::Uuid& id) const noexcept;
};
