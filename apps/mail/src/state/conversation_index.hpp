#pragma once
// The loaded messages grouped by folder and thread subject: what the reader shows for a
// selection. Built once from the store, then brought up to date from the store's change log, so
// that a query costs the size of its group and not the size of the store. UI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/uuid.hpp"
#include "records/message.hpp"
#include "state/store.hpp"

namespace mail {

class ConversationIndex {
 public:
  // The loaded messages with the thread subject and folder of `message`, oldest first; equal
  // dates keep the store's insertion order.
  std::vector<const MailMessage*> members_like(const MailStore& store, const MailMessage& message);

 private:
  void catch_up(const MailStore& store);
  void rebuild(const MailStore& store);
  void forget(const base::Uuid& id);
  // `last_loaded`: the message is the last of the store's order, so appending keeps the order.
  void add(const MailMessage& message, bool last_loaded);

  struct Group {
    std::vector<base::Uuid> ids;
    bool in_store_order = true;  // else put back in order when equal dates need it
  };

  std::optional<std::uint64_t> revision_;  // the store revision the groups reflect
  std::unordered_map<base::Uuid, std::string> key_of_;
  std::unordered_map<std::string, Group> groups_;
};

}  // namespace mail
