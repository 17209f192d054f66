#pragma once
// The commands offered for one message (context menu, reader buttons, shortcuts) and for the
// bulk selection. The numbers are stable: semantic actions and menus carry them.
#include <cstdint>

namespace mail {

enum class MessageCommand : std::uint8_t {
  Reply,
  ReplyAll,
  Forward,
  ToggleRead,
  ToggleStar,
  Archive,
  Delete,
  MoveToInbox,
  MarkJunk
};

enum class BulkAction : std::uint8_t { Archive, Trash, Purge, MarkRead, MarkUnread };

}  // namespace mail
