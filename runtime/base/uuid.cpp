/*
 * Makes random ids through libuuid and converts between the 16 bytes and the 36-character
 * 8-4-4-4-12 text. parse needs hyphens at the fixed positions and 32 hex digits, which fill
 * exactly 16 bytes. to_string writes hyphens before bytes 4, 6, 8 and 10 and prints in lowercase.
 */
#include "base/uuid.hpp"

#include <uuid/uuid.h>

#include <cstring>

#include "base/ascii.hpp"

namespace base {

Uuid Uuid::new_v4() {
  Uuid id;
  uuid_generate_random(id.bytes.data());
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int value = 0;
    for (int k = 0; k < 2; ++k, ++i) {
      const char c = text[i];
      // Each pair of hex digits makes one byte, high digit first: "e7" gives 14 * 16 + 7 = 231.
      const int d = ascii::hex_value(c);
      if (d < 0) return std::nullopt;
      value = value * 16 + d;
    }
    id.bytes[byte++] = static_cast<std::uint8_t>(value);
  }
  return id;
}

std::string Uuid::to_string() const {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0x0F]);
  }
  return out;
}

bool Uuid::is_nil() const {
  for (auto b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace base

std::size_t std::hash<base::Uuid>::operator()(const base::Uuid& id) const noexcept {
  std::uint64_t a, b;
  // The halves are read in the machine's byte order, and only b is multiplied before the xor.
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
