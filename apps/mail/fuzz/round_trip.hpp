#pragma once
// Shared body of the format fuzzers: whatever a reader accepts must write back to a text that
// reads as the same value, and writing that value again must give the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"

template <class T>
int fuzz_round_trip(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = base::json::from_text<T>(text);
  if (!value) return 0;
  const std::string written = base::json::to_text(*value);
  auto again = base::json::from_text<T>(written);
  if (!again || !(*again == *value) || base::json::to_text(*again) != written) std::abort();
  return 0;
}
