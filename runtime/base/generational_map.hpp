#pragma once
// A bounded cache kept in two generations. When the newer is full it becomes the older and the
// older is dropped; an entry found in the older moves to the newer. What is used again every round
// (every frame) thus stays while new keys pass through, where a cache that started over when full
// would lose it all at once and have it all made again on the next round.
// "Full" is a number of entries and, with a cost per entry, a sum of costs: a generation holds at
// most `max_entries` entries costing half of `max_cost` together, so that all kept cost at most
// `max_cost` unless one entry alone costs more.
#include <cstddef>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

namespace base {

struct NoCost {
  template <class Key, class Value>
  std::size_t operator()(const Key&, const Value&) const {
    return 0;
  }
};

template <class Key, class Value, class Hash = std::hash<Key>, class Cost = NoCost>
class GenerationalMap {
 public:
  explicit GenerationalMap(std::size_t max_entries,
                           std::size_t max_cost = std::numeric_limits<std::size_t>::max())
      : max_entries_(max_entries), max_cost_(max_cost) {}

  // The value kept for `key`, moved into the newer generation; none when neither holds it. The
  // pointer stays valid until the next insertion or clear.
  Value* find(const Key& key) {
    if (const auto found = newer_.find(key); found != newer_.end()) return &found->second;
    auto node = older_.extract(key);
    if (node.empty()) return nullptr;
    const std::size_t cost = Cost{}(node.key(), node.mapped());
    older_cost_ -= cost;
    make_room(cost);
    newer_cost_ += cost;
    return &newer_.insert(std::move(node)).position->second;
  }

  // Keeps `value` for `key`, which neither generation holds (find gave none).
  Value& insert(Key key, Value value) {
    const std::size_t cost = Cost{}(key, value);
    make_room(cost);
    newer_cost_ += cost;
    return newer_.try_emplace(std::move(key), std::move(value)).first->second;
  }

  void clear() {
    newer_.clear();
    older_.clear();
    newer_cost_ = older_cost_ = 0;
  }

  std::size_t size() const { return newer_.size() + older_.size(); }

  // Calls `f` (key, value) for every entry kept.
  template <class F>
  void for_each(F&& f) const {
    for (const auto* generation : {&newer_, &older_}) {
      for (const auto& [key, value] : *generation) f(key, value);
    }
  }

 private:
  using Map = std::unordered_map<Key, Value, Hash>;

  // Makes room in the newer generation for an entry of `cost`.
  void make_room(std::size_t cost) {
    if (newer_.size() < max_entries_ && newer_cost_ + cost <= max_cost_ / 2) return;
    older_ = std::move(newer_);
    older_cost_ = newer_cost_;
    newer_.clear();
    newer_cost_ = 0;
    // An entry costing more than a generation may is kept alone.
    if (older_cost_ + cost > max_cost_) {
      older_.clear();
      older_cost_ = 0;
    }
  }

  std::size_t max_entries_;
  std::size_t max_cost_;
  Map newer_;
  Map older_;
  std::size_t newer_cost_ = 0;  // the costs each generation holds, kept up to date
  std::size_t older_cost_ = 0;
};

}  // namespace base
