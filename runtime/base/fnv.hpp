#pragma once
// FNV-1a, 64-bit: for each byte, XOR it in, then multiply by the prime modulo 2^64.
#include <cstdint>
#include <string_view>

namespace base {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

constexpr std::uint64_t fnv1a_64(std::string_view bytes, std::uint64_t basis = kFnvOffsetBasis) {
  std::uint64_t hash = basis;
  for (char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace base
