#pragma once
// The history a document is made of: operations grouped into changes. A change names its actor,
// its sequence number, the counter of its first operation and the hashes of the changes it
// builds on; its own hash is SHA-256 over exactly those and its operations, so equal histories
// give equal heads on every machine.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "document/value.hpp"

namespace zelk_document {

// Where an operation acts: a map key, or an element of a list or text object named by the id of
// the operation that inserted it. An insert names the element it goes after (the root id for the
// front). Naming elements instead of positions keeps operations meaningful in any history that
// holds their causes, which a merge of two documents would rely on.
using OpKey = std::variant<std::string, ObjId>;

struct Op {
  enum class Kind : std::uint8_t { Put, PutObject, Insert, InsertObject, Delete };

  Kind kind = Kind::Put;
  ObjId obj;
  OpKey key;
  Scalar value;                 // Put, Insert (one character as text for a text object)
  ObjType type = ObjType::Map;  // PutObject, InsertObject

  bool operator==(const Op&) const = default;
};

struct Change {
  std::string actor;
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;  // counter of ops[0]; ops[i] has start_op + i
  std::vector<ChangeHash> deps;
  std::vector<Op> ops;
  ChangeHash hash{};
};

// The canonical bytes of a change without its hash: what is hashed and what is stored.
std::string encode_change(const Change& change);
// Decodes canonical bytes and computes the hash; any malformed or trailing byte is an error.
std::expected<Change, std::string> decode_change(std::string_view bytes);
ChangeHash hash_change(const Change& change);

}  // namespace zelk_document
