#pragma once
// One row of the message list.
#include <cstddef>

#include "base/uuid.hpp"

namespace mail {

struct MessageRow {
  base::Uuid id;          // the conversation's newest message, or the matching message of a search
  std::size_t count = 0;  // messages in the conversation; 1 for a search result

  bool operator==(const MessageRow&) const = default;
};

}  // namespace mail
