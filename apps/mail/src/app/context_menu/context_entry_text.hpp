#pragma once
// What a context-menu entry says: its label for the message's read and starred state, the key
// that does the same from the keyboard, and its icon.
#include <optional>
#include <string_view>

#include "state/message_command.hpp"

namespace mail::app {

std::string_view context_entry_label(MessageCommand command, bool read, bool starred);
// "R", "U", "S", "E" or "Del"; none for commands without a key.
std::optional<std::string_view> context_entry_key_hint(MessageCommand command);
int context_entry_icon(MessageCommand command);

}  // namespace mail::app
