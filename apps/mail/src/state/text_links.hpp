#pragma once
// Which numbered entries carry a text, found by the text's hash: many entries may share one text,
// and entries come and go one by one. One open-addressed array with linear probing, kept at most
// half full, of eight bytes a link instead of a node per link. Only 32 bits of a text's hash are
// kept: texts sharing them only make a lookup give more entries than carry the text, never fewer.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "state/probe_index.hpp"

namespace mail {

class TextLinks {
 public:
  TextLinks() = default;
  // Room for `count` links without growing.
  explicit TextLinks(std::size_t count)
      : slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * count))) {}

  void add(std::uint64_t text, std::uint32_t entry) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(Slot{mark_of(text), entry});
    ++used_;
  }

  // Takes away one link of `entry` to `text`, which must be there.
  void remove(std::uint64_t text, std::uint32_t entry) {
    if (slots_.empty()) base::fatal("removing a text link never added");
    const std::uint32_t mark = mark_of(text);
    std::size_t hole = home(mark);
    for (; slots_[hole].mark != mark || slots_[hole].entry != entry; hole = next(hole)) {
      if (slots_[hole].entry == kEmpty) base::fatal("removing a text link never added");
    }
    // Backward-shift deletion: a later slot of the probe run moves into the hole unless its home
    // lies cyclically after the hole, so that every lookup still meets what it looks for.
    for (std::size_t at = next(hole); slots_[at].entry != kEmpty; at = next(at)) {
      const std::size_t wanted = home(slots_[at].mark);
      const bool reaches_hole =
          hole <= at ? (wanted <= hole || wanted > at) : (wanted <= hole && wanted > at);
      if (reaches_hole) {
        slots_[hole] = slots_[at];
        hole = at;
      }
    }
    slots_[hole].entry = kEmpty;
    --used_;
  }

  // Calls `visit(entry)` for every link to `text`.
  template <class Visit>
  void for_each(std::uint64_t text, Visit&& visit) const {
    if (slots_.empty()) return;
    const std::uint32_t mark = mark_of(text);
    for (std::size_t at = home(mark); slots_[at].entry != kEmpty; at = next(at)) {
      if (slots_[at].mark == mark) visit(slots_[at].entry);
    }
  }

  std::size_t size() const { return used_; }

 private:
  static constexpr std::uint32_t kEmpty = ProbeIndex::kNone;

  struct Slot {
    std::uint32_t mark = 0;
    std::uint32_t entry = kEmpty;
  };

  // The hashes come from texts of a few forms ("m17@x"), so their bits are mixed once more before
  // 32 of them are kept; those place the link too, so that growing needs nothing else.
  static std::uint32_t mark_of(std::uint64_t text) {
    text ^= text >> 31;
    text *= 0x7FB5D329728EA185ULL;
    text ^= text >> 27;
    return static_cast<std::uint32_t>(text >> 32);
  }
  std::size_t home(std::uint32_t mark) const { return mark & (slots_.size() - 1); }
  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  void place(const Slot& slot) {
    std::size_t at = home(slot.mark);
    while (slots_[at].entry != kEmpty) at = next(at);
    slots_[at] = slot;
  }

  void grow() {
    std::vector<Slot> old =
        std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(16, 2 * slots_.size())));
    for (const Slot& slot : old) {
      if (slot.entry != kEmpty) place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace mail
