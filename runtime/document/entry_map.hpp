#pragma once
// The entries of a map object, in byte order of their keys. Most maps hold a few entries (one
// message's flags), so they live in one sorted vector: one allocation instead of a node each. A
// map that grows past a few dozen entries moves into a tree, where an insert in the middle stays
// cheap however many entries there are.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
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
  std::size_t size() const {
    return std::visit([](const auto& entries) { return entries.size(); }, entries_);
  }
  bool empty() const { return size() == 0; }

  const Value* find(std::string_view key) const {
    if (const auto* flat = std::get_if<Flat>(&entries_)) {
      const auto it = lower(*flat, key);
      return it != flat->end() && it->first == key ? &it->second : nullptr;
    }
    const Tree& tree = std::get<Tree>(entries_);
    const auto it = tree.find(key);
    return it == tree.end() ? nullptr : &it->second;
  }

  void assign(std::string_view key, Value value) {
    if (auto* flat = std::get_if<Flat>(&entries_)) {
      const auto it = lower(*flat, key);
      if (it != flat->end() && it->first == key) {
        it->second = std::move(value);
        return;
      }
      if (flat->size() < kFlatEntries) {
        flat->emplace(it, std::string(key), std::move(value));
        return;
      }
      grow();
    }
    std::get<Tree>(entries_).insert_or_assign(std::string(key), std::move(value));
  }

  void erase(std::string_view key) {
    if (auto* flat = std::get_if<Flat>(&entries_)) {
      const auto it = lower(*flat, key);
      if (it != flat->end() && it->first == key) flat->erase(it);
      return;
    }
    Tree& tree = std::get<Tree>(entries_);
    if (const auto it = tree.find(key); it != tree.end()) tree.erase(it);
  }

  // Adds an entry after every other, as a reader of entries in key order does; refused (false)
  // when the key does not come after the last one.
  bool append(std::string_view key, Value value) {
    if (auto* flat = std::get_if<Flat>(&entries_)) {
      if (!flat->empty() && !(std::string_view(flat->back().first) < key)) return false;
      if (flat->size() < kFlatEntries) {
        flat->emplace_back(std::string(key), std::move(value));
        return true;
      }
      grow();
    }
    Tree& tree = std::get<Tree>(entries_);
    if (!tree.empty() && !(std::string_view(tree.rbegin()->first) < key)) return false;
    tree.emplace_hint(tree.end(), std::string(key), std::move(value));
    return true;
  }

  // Room for `count` entries when they will fit the vector.
  void reserve(std::size_t count) {
    if (auto* flat = std::get_if<Flat>(&entries_); flat && count <= kFlatEntries) {
      flat->reserve(count);
    }
  }

  // Calls `visit(key, value)` for every entry in key order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    std::visit(
        [&](const auto& entries) {
          for (const auto& [key, value] : entries) visit(key, value);
        },
        entries_);
  }

 private:
  static constexpr std::size_t kFlatEntries = 32;

  void grow() {
    Tree tree;
    for (auto& [key, value] : std::get<Flat>(entries_))
      tree.emplace_hint(tree.end(), std::move(key), std::move(value));
    entries_ = std::move(tree);
  }

  std::variant<Flat, Tree> entries_;
};

}  // namespace zelk_document
