#pragma once
// The two small modal surfaces of the window: the context menu of one message and the
// confirmation of a permanent deletion of trashed messages. The application holds at most one of
// each; the functions beside these types lay them out, paint them, describe them, route their
// input and run their commands, all from the same rectangles. UI thread only.
#include <cstddef>
#include <vector>

#include "base/uuid.hpp"
#include "state/message_command.hpp"
#include "ui/geometry.hpp"

namespace mail::app {

struct ContextMenu {
  base::Uuid message;
  std::vector<MessageCommand> entries;  // in menu order
  zelk_ui::Point anchor;                // window coordinates where it was asked for
  std::size_t selected = 0;
};

// A pending permanent deletion of the bulk selection, for the number of messages it was asked
// for.
struct PurgeConfirmation {
  std::size_t count = 0;
};

}  // namespace mail::app
