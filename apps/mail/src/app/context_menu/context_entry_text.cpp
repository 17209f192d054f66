/*
 * Maps each MessageCommand to the menu's label, keyboard hint and icon number through switches.
 * Only the label depends on the message's read and starred state.
 */
#include "app/context_menu/context_entry_text.hpp"

#include "ui/icons.hpp"

namespace mail::app {

std::string_view context_entry_label(MessageCommand command, bool read, bool starred) {
  switch (command) {
    case MessageCommand::Reply:
      return "Reply";
    case MessageCommand::ReplyAll:
      return "Reply all";
    case MessageCommand::Forward:
      return "Forward";
    case MessageCommand::ToggleRead:
      // The label names the action to take, which is the opposite of the current state: a read
      // message offers "Mark unread".
      return read ? "Mark unread" : "Mark read";
    case MessageCommand::ToggleStar:
      return starred ? "Remove star" : "Star";
    case MessageCommand::Archive:
      return "Archive";
    case MessageCommand::Delete:
      return "Delete";
    case MessageCommand::MoveToInbox:
      return "Move to Inbox";
    case MessageCommand::MarkJunk:
      return "Mark as junk";
  }
  // Reached only for a value outside the enumerators, which gets an empty label.
  return "";
}

std::optional<std::string_view> context_entry_key_hint(MessageCommand command) {
  switch (command) {
    case MessageCommand::Reply:
      return "R";
    case MessageCommand::ToggleRead:
      return "U";
    case MessageCommand::ToggleStar:
      return "S";
    case MessageCommand::Archive:
      return "E";
    case MessageCommand::Delete:
      return "Del";
    // Reply all, Forward, Move to Inbox and Mark as junk have no key hint.
    default:
      return std::nullopt;
  }
}

int context_entry_icon(MessageCommand command) {
  switch (command) {
    case MessageCommand::Reply:
    case MessageCommand::ReplyAll:
      return 82;
    case MessageCommand::Forward:
      return 81;
    case MessageCommand::ToggleRead:
      return 83;
    case MessageCommand::ToggleStar:
      return zelk_ui::icon::Star;
    case MessageCommand::Archive:
      return zelk_ui::icon::Archive;
    case MessageCommand::Delete:
      return zelk_ui::icon::Trash;
    case MessageCommand::MoveToInbox:
      return zelk_ui::icon::Inbox;
    case MessageCommand::MarkJunk:
      return 86;
  }
  // Like the empty label above, a value outside the enumerators gets the menu icon.
  return zelk_ui::icon::Menu;
}

}  // namespace mail::app
