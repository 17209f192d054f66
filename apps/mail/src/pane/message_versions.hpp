#pragma once
// A number per message that changes whenever the message does and stays while it does not, read
// from the store's change log. Texts derived from a message (its shown body, that body's lines)
// are kept under it, so they are redone exactly when the message was replaced, and never kept
// for a message that changed in a way its size does not show.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/uuid.hpp"
#include "state/store.hpp"

namespace mail::pane {

class MessageVersions {
 public:
  // Bounded: it starts over when full, which only costs a new derivation.
  static constexpr std::size_t kMaxEntries = 1024;

  // The store revision at which `id` was first seen unchanged since.
  std::uint64_t of(const MailStore& store, const base::Uuid& id);

 private:
  // Forgets the messages changed since the last call; everything when the log cannot tell
  // (another store, or too long ago).
  void catch_up(const MailStore& store);

  std::optional<std::uint64_t> seen_;  // the store revision last caught up with
  std::unordered_map<base::Uuid, std::uint64_t> versions_;
};

}  // namespace mail::pane
