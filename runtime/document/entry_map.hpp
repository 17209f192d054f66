#pragma once
// The entries of a map object, in byte order of their keys. Most maps hold a few entries (one
// message's flags), so they live in one sorted vector: one allocation instead of a node each. A
// map that grows past a few dozen entries moves into a tree, where an insert in the middle stays
// cheap however many entries there are.
#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/value.hpp"

namespace zelk_document {

class EntryMap {
  using Flat = std::vector<std::pair<std::string, Value>>;
  using Tree = std::map<std::string, Value, std::less<>>;

  template <class Entries>
  static auto lower(Entries& flat, std::string_view key) {
    return std::lower_bound(
        flat.begin(), flat.end(), key,
        [](const auto& entry, std::string_view k) { return std::string_view(entry.first) < k; });
  }

 public:
  EntryMap() = default;
  EntryMap(const EntryMap& other)
      : flat_(other.flat_), tree_(other.tree_ ? std::make_unique<Tree>(*other.tree_) : nullptr) {}
  EntryMap& operator=(const EntryMap& other) {
    if (this != &other) *this = EntryMap(other);
    return *this;
  }
  EntryMap(EntryMap&&) noexcept = default;
  EntryMap& operator=(EntryMap&&) noexcept = default;
  ~EntryMap() = default;

  std::size_t size() const { return tree_ ? tree_->size() : flat_.size(); }
  bool empty() const { return size() == 0; }

  const Value* find(std::string_view key) const {
    if (!tree_) {
      const auto it = lower(flat_, key);
      return it != flat_.end() && it->first == key ? &it->second : nullptr;
    }
    const auto it = tree_->find(key);
    return it == tree_->end() ? nullptr : &it->second;
  }

  void assign(std::string_view key, Value value) {
    if (!tree_) {
      const auto it = lower(flat_, key);
      if (it != flat_.end() && it->first == key) {
        it->second = std::move(value);
        return;
      }
      if (flat_.size() < kFlatEntries) {
        const auto at = it - flat_.begin();
        make_room();
        flat_.emplace(flat_.begin() + at, std::string(key), std::move(value));
        return;
      }
      grow();
    }
    tree_->insert_or_assign(std::string(key), std::move(value));
  }

  void erase(std::string_view key) {
    if (!tree_) {
      const auto it = lower(flat_, key);
      if (it != flat_.end() && it->first == key) flat_.erase(it);
      return;
    }
    if (const auto it = tree_->find(key); it != tree_->end()) tree_->erase(it);
  }

  // Adds an entry after every other, as a reader of entries in key order does; refused (false)
  // when the key does not come after the last one.
  bool append(std::string_view key, Value value) {
    if (!tree_) {
      if (!flat_.empty() && !(std::string_view(flat_.back().first) < key)) return false;
      if (flat_.size() < kFlatEntries) {
        make_room();
        flat_.emplace_back(std::string(key), std::move(value));
        return true;
      }
      grow();
    }
    if (!tree_->empty() && !(std::string_view(tree_->rbegin()->first) < key)) return false;
    tree_->emplace_hint(tree_->end(), std::string(key), std::move(value));
    return true;
  }

  // Room for `count` entries when they will fit the vector.
  void reserve(std::size_t count) {
    if (!tree_ && count <= kFlatEntries) flat_.reserve(count);
  }

  // Calls `visit(key, value)` for every entry in key order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    if (tree_) {
      for (const auto& [key, value] : *tree_) visit(key, value);
    } else {
      for (const auto& [key, value] : flat_) visit(key, value);
    }
  }

 private:
  static constexpr std::size_t kFlatEntries = 32;
  // Up to this many entries the vector grows one entry at a time: a message's few flags then
  // take no room they do not use.
  static constexpr std::size_t kExactEntries = 8;

  void make_room() {
    if (flat_.size() == flat_.capacity() && flat_.size() < kExactEntries)
      flat_.reserve(flat_.size() + 1);
  }

  void grow() {
    auto tree = std::make_unique<Tree>();
    for (auto& [key, value] : flat_)
      tree->emplace_hint(tree->end(), std::move(key), std::move(value));
    Flat().swap(flat_);
    tree_ = std::move(tree);
  }

  // The entries live in `flat_` until there are more than kFlatEntries, then in `tree_` alone.
  Flat flat_;
  std::unique_ptr<Tree> tree_;
};

}  // namespace zelk_document
