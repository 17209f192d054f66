#pragma once
// Message identity: the stable id derived from a Message-ID, the id of a message that has none,
// and the normalization of identifiers before conversations are grouped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/fnv.hpp"
#include "base/uuid.hpp"

namespace mail {

using base::fnv1a_64;

// Trims, drops every leading "<" and trailing ">", then hashes twice with FNV-1a (two offset
// bases) into the 16 bytes, big-endian; no version or variant bits are set.
base::Uuid message_uuid(std::string_view message_id);

// For a fetched message without a usable Message-ID: the same construction over "\0raw\0" and
// the raw bytes, so a refresh finds the message it already has instead of adding a copy.
base::Uuid raw_message_uuid(std::string_view raw);

// Whether `id` (without its angle brackets) can be written back between "<" and ">" in a
// header field: printable ASCII without white space, "<" or ">", at most 250 bytes.
bool is_writable_message_id(std::string_view id);

// Trims, drops every leading "<" and trailing ">", trims again; empty gives absent.
std::optional<std::string> strip_angle_brackets(std::optional<std::string_view> text);
// The same, as a view into `text`.
std::optional<std::string_view> angle_bracket_core(std::string_view text);

}  // namespace mail
