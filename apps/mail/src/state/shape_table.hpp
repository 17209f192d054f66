#pragma once
// A value for each of many message ids: the entries in one array and an open-addressed index over
// them, instead of one allocation per id. Entries are numbered in the order their ids were first
// given and never removed, so a caller can keep more per id beside it.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/uuid.hpp"
#include "state/probe_index.hpp"

namespace mail {

class ShapeTable {
 public:
  ShapeTable() = default;
  // Room for `count` ids without growing.
  explicit ShapeTable(std::size_t count) : index_(count) { entries_.reserve(count); }

  // The entry of `id`: a new one holding `value` when the id is new, else its own, which then
  // holds `value`.
  std::uint32_t assign(const base::Uuid& id, std::uint64_t value) {
    index_.make_room(entries_.size(),
                     [&](std::uint32_t entry) { return home(entries_[entry].id); });
    std::uint32_t& slot =
        index_.slot(home(id), [&](std::uint32_t entry) { return entries_[entry].id == id; });
    if (slot == ProbeIndex::kNone) {
      slot = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back({id, value});
    } else {
      entries_[slot].value = value;
    }
    return slot;
  }

  std::uint64_t value(std::uint32_t entry) const { return entries_[entry].value; }

  // The number of the id's entry: 0 for the first id inserted, and so on.
  std::optional<std::uint32_t> entry_of(const base::Uuid& id) const {
    const std::uint32_t entry =
        index_.find(home(id), [&](std::uint32_t at) { return entries_[at].id == id; });
    if (entry == ProbeIndex::kNone) return std::nullopt;
    return entry;
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    base::Uuid id;
    std::uint64_t value;
  };

  static std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  }

  // Every byte of the id reaches every bit of the slot: ids that differ in a few bytes only
  // (made, not random) still spread over the whole index.
  static std::size_t home(const base::Uuid& id) {
    std::uint64_t high = 0, low = 0;
    std::memcpy(&high, id.bytes.data(), sizeof high);
    std::memcpy(&low, id.bytes.data() + sizeof high, sizeof low);
    return static_cast<std::size_t>(mix(high ^ mix(low)));
  }

  ProbeIndex index_;
  std::vector<Entry> entries_;
};

}  // namespace mail
