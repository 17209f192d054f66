#pragma once
// The engine requests in flight, from their sending until their Finished event, and the one
// message in flight for delivery.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/uuid.hpp"
#include "engine/commands.hpp"
#include "formats/draft.hpp"
#include "records/message.hpp"

namespace mail::app {

// An engine request in flight: its kind, and the account it was sent for, so that its events are
// applied to (and its failures reported for) that account even after the user switched.
struct PendingRequest {
  CommandKind kind = CommandKind::Connect;
  std::string account_key;           // the account's e-mail address; empty without one
  std::optional<FolderRole> folder;  // the folder a refresh loads
};

class PendingRequests {
 public:
  void sent(const base::Uuid& key, PendingRequest request) { map_[key] = std::move(request); }
  // Whether `key` is in flight as a request of `kind`: only then do its events apply.
  bool matches(const base::Uuid& key, CommandKind kind) const {
    const auto it = map_.find(key);
    return it != map_.end() && it->second.kind == kind;
  }
  const PendingRequest& at(const base::Uuid& key) const { return map_.at(key); }
  void finished(const base::Uuid& key) { map_.erase(key); }
  // Every request ends at once (the engine is gone); answers those that were in flight.
  std::unordered_map<base::Uuid, PendingRequest> end_all() { return std::exchange(map_, {}); }
  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }

 private:
  std::unordered_map<base::Uuid, PendingRequest> map_;
};

// A message handed to the engine for delivery, kept until Delivered or Failed.
struct PendingSend {
  MailMessage sent;  // the record that lands in Sent once delivered
  base::Uuid request;
  std::optional<base::Uuid> draft_message;  // the Drafts message to remove on delivery
  // The composition sent and its draft as handed over: delivery closes the composer and discards
  // the document's draft only while they still belong to it.
  std::uint64_t composition = 0;
  DraftData draft;
};

}  // namespace mail::app
