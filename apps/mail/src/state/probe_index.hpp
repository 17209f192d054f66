#pragma once
// Finds numbered entries, kept by the caller in arrays, by their hash: open addressing with
// linear probing over a power-of-two table of entry numbers kept at most half full. Many small
// entries cost one array this way instead of one allocation each.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace mail {

class ProbeIndex {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  ProbeIndex() = default;
  // Room for `count` entries without growing.
  explicit ProbeIndex(std::size_t count)
      : slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * count)), kNone) {}

  // Before entry number `count` is looked for or placed: grows the table when one more entry
  // would fill more than half of it, placing entries 0 to count - 1 again by `hash_of`.
  template <class HashOf>
  void make_room(std::size_t count, HashOf hash_of) {
    if (2 * (count + 1) <= slots_.size()) return;
    slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), kNone);
    for (std::size_t entry = 0; entry < count; ++entry) {
      std::size_t at = hash_of(static_cast<std::uint32_t>(entry)) & mask();
      while (slots_[at] != kNone) at = (at + 1) & mask();
      slots_[at] = static_cast<std::uint32_t>(entry);
    }
  }

  // The slot holding the entry with `hash` that `matches` accepts, else the free slot (holding
  // kNone) where that entry goes. Needs room (make_room).
  template <class Matches>
  std::uint32_t& slot(std::size_t hash, Matches matches) {
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      std::uint32_t& entry = slots_[at];
      if (entry == kNone || matches(entry)) return entry;
    }
  }

  // The entry with `hash` that `matches` accepts, else kNone.
  template <class Matches>
  std::uint32_t find(std::size_t hash, Matches matches) const {
    if (slots_.empty()) return kNone;
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const std::uint32_t entry = slots_[at];
      if (entry == kNone || matches(entry)) return entry;
    }
  }

 private:
  std::size_t mask() const { return slots_.size() - 1; }

  std::vector<std::uint32_t> slots_;
};

}  // namespace mail
