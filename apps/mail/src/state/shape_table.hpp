#pragma once
// A value for each of many message ids, built at once and then only looked up: the entries in
// one array and an open-addressed index over them, instead of one allocation per id.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "base/uuid.hpp"

namespace mail {

class ShapeTable {
 public:
  ShapeTable() = default;
  // Room for `count` ids without growing.
  explicit ShapeTable(std::size_t count)
      : slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * count)), kEmpty) {
    entries_.reserve(count);
  }

  // Keeps the first value given for an id.
  void insert(const base::Uuid& id, std::uint64_t value) {
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    for (std::size_t at = home(id);; at = (at + 1) & mask()) {
      if (slots_[at] == kEmpty) {
        slots_[at] = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back({id, value});
        return;
      }
      if (entries_[slots_[at]].id == id) return;
    }
  }

  std::optional<std::uint64_t> find(const base::Uuid& id) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t at = home(id);; at = (at + 1) & mask()) {
      if (slots_[at] == kEmpty) return std::nullopt;
      if (entries_[slots_[at]].id == id) return entries_[slots_[at]].value;
    }
  }

  std::size_t size() const { return entries_.size(); }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  struct Entry {
    base::Uuid id;
    std::uint64_t value;
  };

  std::size_t mask() const { return slots_.size() - 1; }

  static std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  }

  // Every byte of the id reaches every bit of the slot: ids that differ in a few bytes only
  // (made, not random) still spread over the whole index.
  std::size_t home(const base::Uuid& id) const {
    std::uint64_t high = 0, low = 0;
    std::memcpy(&high, id.bytes.data(), sizeof high);
    std::memcpy(&low, id.bytes.data() + sizeof high, sizeof low);
    return static_cast<std::size_t>(mix(high ^ mix(low))) & mask();
  }

  void grow() {
    slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), kEmpty);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t at = home(entries_[i].id);
      while (slots_[at] != kEmpty) at = (at + 1) & mask();
      slots_[at] = static_cast<std::uint32_t>(i);
    }
  }

  std::vector<std::uint32_t> slots_;
  std::vector<Entry> entries_;
};

}  // namespace mail
