/*
 * Maps one key press to a window shortcut command, or None when the key is not a shortcut here.
 * global_shortcut first drops releases and any press while a modal surface, the welcome screen or
 * the focused search field holds input. It then sends named keys to named_shortcut and text keys
 * to character_shortcut. Each reads only the key, its modifiers and the context flags, so the same
 * inputs always give the same command; shortcut_command_name gives each command a lower-case
 * hyphenated name.
 */
#include "app/shortcuts/global_shortcuts.hpp"
#include "base/ascii.hpp"

#include <optional>

namespace mail::app {
namespace {

using zelk_ui::NamedKey;

// Only these seven flags block; bulk_mode, message_selected and list_visible never block and only
// choose among commands.
bool input_held_elsewhere(const ShortcutContext& c) {
  return c.overlay_open || c.purge_pending || c.composer_open || c.menu_open || c.sheet_open ||
         c.welcome_shown || c.search_focused;
}

// The key's text as one lower-case ASCII letter or sign; none for longer or non-ASCII texts.
std::optional<char> single_ascii(std::string_view text) {
  // Texts of two or more bytes, including any multi-byte UTF-8 character, give none here.
  if (text.size() != 1) return std::nullopt;
  const char c = text.front();
  if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  // Folding case lets Shift+E match 'e'; signs such as "?" and "/" keep their own byte.
  return base::ascii::to_lower(c);
}

ShortcutCommand named_shortcut(NamedKey key, const zelk_ui::Modifiers& m,
                               const ShortcutContext& c) {
  // Shift is left out of plain, so Shift+Delete still counts as plain; that is how ConfirmPurge is
  // reached in bulk mode.
  const bool plain = !m.control && !m.alt && !m.super_key;
  switch (key) {
    // F5 and the arrows check no modifier and no context beyond input_held_elsewhere, so
    // Ctrl+ArrowDown also selects the next message.
    case NamedKey::F5:
      return ShortcutCommand::Refresh;
    case NamedKey::Enter:
      // In bulk mode, or with the list hidden or nothing selected, Enter stays unhandled.
      if (plain && c.list_visible && !c.bulk_mode && c.message_selected)
        return ShortcutCommand::OpenSelected;
      return ShortcutCommand::None;
    case NamedKey::ArrowDown:
      return ShortcutCommand::SelectNext;
    case NamedKey::ArrowUp:
      return ShortcutCommand::SelectPrevious;
    case NamedKey::Escape:
      return c.bulk_mode ? ShortcutCommand::LeaveBulkMode : ShortcutCommand::None;
    case NamedKey::Delete:
    case NamedKey::Backspace:
      if (!plain) return ShortcutCommand::None;
      // Example: in bulk mode Shift+Backspace gives ConfirmPurge and plain Delete gives
      // TrashBulkSelection; outside bulk mode both give DeleteSelected when a message is selected,
      // else None.
      if (c.bulk_mode)
        return m.shift ? ShortcutCommand::ConfirmPurge : ShortcutCommand::TrashBulkSelection;
      return c.message_selected ? ShortcutCommand::DeleteSelected : ShortcutCommand::None;
    default:
      return ShortcutCommand::None;
  }
}

ShortcutCommand character_shortcut(std::string_view text, const zelk_ui::Modifiers& m,
                                   const ShortcutContext& c) {
  const std::optional<char> letter = single_ascii(text);
  if (!letter) return ShortcutCommand::None;
  // Under this modifier only 'a' (with the list visible) and 'f' are tried; every other letter
  // gives None without reaching the plain rows below.
  if (m.shortcut()) {
    if (*letter == 'a' && c.list_visible) return ShortcutCommand::SelectAllVisible;
    if (*letter == 'f') return ShortcutCommand::FocusSearch;
    return ShortcutCommand::None;
  }
  if (m.alt) return ShortcutCommand::None;
  // Tried in this order; "p" in bulk mode falls through to the rows after it.
  if (*letter == 'p' && !c.bulk_mode && c.message_selected) return ShortcutCommand::PreviewSelected;
  // Compared on the raw text, which single_ascii has already shown to be one byte.
  if (text == "?") return ShortcutCommand::OpenShortcutOverlay;
  switch (*letter) {
    case 'x':
      return ShortcutCommand::ToggleBulkMode;
    case 'c':
      return ShortcutCommand::ComposeNew;
    default:
      break;
  }
  if (text == "/") return ShortcutCommand::FocusSearch;
  // 'e' and 'u' in bulk mode act on the bulk selection even with no message selected; 's' and 'r'
  // have no bulk row and act on the selected message.
  switch (*letter) {
    case 'e':
      if (c.bulk_mode) return ShortcutCommand::ArchiveBulkSelection;
      return c.message_selected ? ShortcutCommand::ArchiveSelected : ShortcutCommand::None;
    case 's':
      return c.message_selected ? ShortcutCommand::ToggleStarSelected : ShortcutCommand::None;
    case 'r':
      return c.message_selected ? ShortcutCommand::ReplySelected : ShortcutCommand::None;
    case 'u':
      if (c.bulk_mode) return ShortcutCommand::MarkBulkSelectionUnread;
      return c.message_selected ? ShortcutCommand::MarkSelectedUnread : ShortcutCommand::None;
    default:
      return ShortcutCommand::None;
  }
}

}  // namespace

std::string_view shortcut_command_name(ShortcutCommand command) {
  switch (command) {
    case ShortcutCommand::None:
      return "none";
    case ShortcutCommand::Refresh:
      return "refresh";
    case ShortcutCommand::OpenSelected:
      return "open-selected";
    case ShortcutCommand::SelectNext:
      return "select-next";
    case ShortcutCommand::SelectPrevious:
      return "select-previous";
    case ShortcutCommand::LeaveBulkMode:
      return "leave-bulk-mode";
    case ShortcutCommand::TrashBulkSelection:
      return "trash-bulk-selection";
    case ShortcutCommand::DeleteSelected:
      return "delete-selected";
    case ShortcutCommand::ConfirmPurge:
      return "confirm-purge";
    case ShortcutCommand::SelectAllVisible:
      return "select-all-visible";
    case ShortcutCommand::FocusSearch:
      return "focus-search";
    case ShortcutCommand::PreviewSelected:
      return "preview-selected";
    case ShortcutCommand::OpenShortcutOverlay:
      return "open-shortcut-overlay";
    case ShortcutCommand::ToggleBulkMode:
      return "toggle-bulk-mode";
    case ShortcutCommand::ComposeNew:
      return "compose-new";
    case ShortcutCommand::ArchiveBulkSelection:
      return "archive-bulk-selection";
    case ShortcutCommand::ArchiveSelected:
      return "archive-selected";
    case ShortcutCommand::ToggleStarSelected:
      return "toggle-star-selected";
    case ShortcutCommand::ReplySelected:
      return "reply-selected";
    case ShortcutCommand::MarkBulkSelectionUnread:
      return "mark-bulk-selection-unread";
    case ShortcutCommand::MarkSelectedUnread:
      return "mark-selected-unread";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown";
}

ShortcutCommand global_shortcut(const zelk_ui::KeyEvent& key, const zelk_ui::Modifiers& modifiers,
                                const ShortcutContext& context) {
  if (!key.pressed() || input_held_elsewhere(context)) return ShortcutCommand::None;
  // A key with a name is decided by named_shortcut alone; its text is never consulted.
  if (const auto named = key.named()) return named_shortcut(*named, modifiers, context);
  return character_shortcut(key.text(), modifiers, context);
}

}  // namespace mail::app
