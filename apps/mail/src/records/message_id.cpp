/*
 * Derives message ids by hashing normalized text twice with FNV-1a and packing both 64-bit results
 * into a Uuid. It also checks and normalizes identifiers taken from headers.
 */
#include "records/message_id.hpp"

#include "records/text_trim.hpp"

namespace mail {
namespace {

constexpr std::uint64_t kSecondBasis = 0x0102030405060708ULL;

base::Uuid uuid_from_hashes(std::uint64_t first, std::uint64_t second) {
  base::Uuid id;
  for (int i = 0; i < 8; ++i) {
    // Byte i takes the i-th byte from the top, so first = 0xAB00000000000000 puts 0xAB in byte 0
    // and zeros in bytes 1 to 7.
    id.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(first >> (56 - 8 * i));
    id.bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(second >> (56 - 8 * i));
  }
  return id;
}

std::string_view strip_brackets(std::string_view text) {
  while (!text.empty() && text.front() == '<') text.remove_prefix(1);
  while (!text.empty() && text.back() == '>') text.remove_suffix(1);
  return text;
}

}  // namespace

base::Uuid message_uuid(std::string_view message_id) {
  // Nothing trims after the brackets are stripped, so "< x >" hashes " x " while "<x>" hashes "x".
  const std::string_view core = strip_brackets(trim_text(message_id));
  return uuid_from_hashes(fnv1a_64(core), fnv1a_64(core, kSecondBasis));
}

base::Uuid raw_message_uuid(std::string_view raw) {
  constexpr std::string_view kPrefix{"\0raw\0", 5};
  // Seeding the raw hash with the prefix's hash continues one run over the prefix and then the
  // text, so raw text is not hashed as a bare identifier would be.
  const std::uint64_t first = fnv1a_64(raw, fnv1a_64(kPrefix));
  const std::uint64_t second = fnv1a_64(raw, fnv1a_64(kPrefix, kSecondBasis));
  return uuid_from_hashes(first, second);
}

bool is_writable_message_id(std::string_view id) {
  // Identifiers come from other people's headers; one that could end the field or smuggle a
  // second one in is never written again.
  constexpr std::size_t kMaxBytes = 250;
  if (id.empty() || id.size() > kMaxBytes) return false;
  for (const char c : id) {
    // A signed plain char makes bytes 0x80 and above negative, so they fail c <= ' '. Either
    // signedness rejects all non-ASCII bytes.
    if (c <= ' ' || c >= 0x7f || c == '<' || c == '>') return false;
  }
  return true;
}

std::optional<std::string> strip_angle_brackets(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto core = angle_bracket_core(*text);
  if (!core) return std::nullopt;
  return std::string(*core);
}

std::optional<std::string_view> angle_bracket_core(std::string_view text) {
  const std::string_view core = trim_text(strip_brackets(trim_text(text)));
  if (core.empty()) return std::nullopt;
  return core;
}

}  // namespace mail
