#pragma once
// The window's own keyboard shortcuts: what a key press does once no surface above the panes took
// it. A pure function of the key, its modifiers and which surfaces hold input, so that the
// precedence rules can be read and tested in one place; the application carries the command out.
#include <cstdint>
#include <string_view>

#include "ui/event.hpp"

namespace mail::app {

// What holds input when a key arrives. Any open modal surface, and the focused search field, keeps
// every key from the window's shortcuts.
struct ShortcutContext {
  bool overlay_open = false;
  bool purge_pending = false;
  bool composer_open = false;
  bool menu_open = false;
  bool sheet_open = false;
  bool welcome_shown = false;
  bool search_focused = false;
  bool bulk_mode = false;
  bool message_selected = false;
  bool list_visible = true;
};

enum class ShortcutCommand : std::uint8_t {
  None,  // not a shortcut here: the key stays unhandled
  Refresh,
  OpenSelected,
  SelectNext,
  SelectPrevious,
  LeaveBulkMode,
  TrashBulkSelection,
  DeleteSelected,
  ConfirmPurge,
  SelectAllVisible,
  FocusSearch,
  PreviewSelected,
  OpenShortcutOverlay,
  ToggleBulkMode,
  ComposeNew,
  ArchiveBulkSelection,
  ArchiveSelected,
  ToggleStarSelected,
  ReplySelected,
  MarkBulkSelectionUnread,
  MarkSelectedUnread,
};

std::string_view shortcut_command_name(ShortcutCommand command);

// Only key presses count; releases and every key while a modal surface or the search field holds
// input give None. Letters are compared without regard to ASCII case; Alt blocks every character
// shortcut, Control and Super every one but the command-modifier rows.
ShortcutCommand global_shortcut(const zelk_ui::KeyEvent& key, const zelk_ui::Modifiers& modifiers,
                                const ShortcutContext& context);

}  // namespace mail::app
