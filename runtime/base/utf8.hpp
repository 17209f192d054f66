#pragma once
// UTF-8 text as the program counts it: lengths and cuts in Unicode scalar values, never inside
// a character. Text from outside is repaired (invalid sequences become U+FFFD) when it enters.
#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

bool is_valid(std::string_view bytes);

// Replaces every invalid sequence by U+FFFD; valid text comes back unchanged.
std::string repair(std::string_view bytes);

// Number of scalar values in valid UTF-8.
std::size_t count(std::string_view text);

// Byte offset of scalar value `index` (clamped to the end) in valid UTF-8.
std::size_t byte_offset(std::string_view text, std::size_t index);

// The first `max_chars` scalar values of valid UTF-8.
std::string_view take(std::string_view text, std::size_t max_chars);

// The scalar value starting at byte `pos` and its length in bytes; an invalid sequence reads as
// U+FFFD of length 1, so any bytes can be walked safely.
struct Decoded {
  char32_t value;
  std::size_t length;
};
Decoded decode_at(std::string_view bytes, std::size_t pos);

// Decodes valid UTF-8 into scalar values, and back.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view chars);
void append(std::string& out, char32_t c);

}  // namespace base::utf8
