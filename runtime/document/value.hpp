#pragma once
// The values a document holds: object ids and kinds, scalars, and what a read gives back.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelk_document {

enum class ObjType : std::uint8_t { Map, List, Text };

// The bytes naming the writer of an operation. A document names few actors but holds an id for
// every object and element, so ids share one immutable copy of each actor's bytes: copying an
// id never allocates. Compared by content.
class Actor {
 public:
  Actor() = default;
  Actor(std::string_view bytes)  // NOLINT: ids are written as {counter, "actor"}
      : bytes_(bytes.empty() ? nullptr : std::make_shared<const std::string>(bytes)) {}
  Actor(const std::string& bytes) : Actor(std::string_view(bytes)) {}  // NOLINT
  Actor(const char* bytes) : Actor(std::string_view(bytes)) {}         // NOLINT

  std::string_view view() const { return bytes_ ? std::string_view(*bytes_) : std::string_view(); }
  bool empty() const { return bytes_ == nullptr; }

  bool operator==(const Actor& other) const {
    return bytes_ == other.bytes_ || view() == other.view();
  }
  std::strong_ordering operator<=>(const Actor& other) const {
    if (bytes_ == other.bytes_) return std::strong_ordering::equal;
    return view() <=> other.view();
  }

 private:
  std::shared_ptr<const std::string> bytes_;
};

// An object is named by the operation that created it: a Lamport counter and the actor that
// wrote it. The root map is counter 0 with no actor. Ids stay unique across documents, which is
// what a later merge by change history relies on.
struct ObjId {
  std::uint64_t counter = 0;
  Actor actor;

  static ObjId root() { return {}; }
  bool is_root() const { return counter == 0 && actor.empty(); }
  auto operator<=>(const ObjId&) const = default;
};

inline const ObjId ROOT = ObjId::root();

// Scalars. The text alternative is a plain text scalar, distinct from a text object.
using Scalar = std::variant<std::string, bool, std::int64_t, double>;

inline Scalar text_scalar(std::string text) {
  return Scalar(std::in_place_index<0>, std::move(text));
}
inline Scalar bool_scalar(bool value) {
  return Scalar(std::in_place_index<1>, value);
}
inline Scalar int_scalar(std::int64_t value) {
  return Scalar(std::in_place_index<2>, value);
}
inline Scalar float_scalar(double value) {
  return Scalar(std::in_place_index<3>, value);
}

struct ObjectRef {
  ObjType type = ObjType::Map;
  ObjId id;
  bool operator==(const ObjectRef&) const = default;
};

// What a read finds under a key or index.
using Value = std::variant<Scalar, ObjectRef>;

// A map key or a list index.
using Prop = std::variant<std::string, std::size_t>;

using ChangeHash = std::array<std::uint8_t, 32>;
// The hashes of the changes no other change builds on, in ascending byte order.
using Heads = std::vector<ChangeHash>;

}  // namespace zelk_document
