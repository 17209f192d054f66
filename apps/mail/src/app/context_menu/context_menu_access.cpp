/*
 * Builds the accessibility nodes for the context menu and the purge dialog from the same geometry
 * that painting uses. Each menu entry becomes a focusable MenuItem child with its label, its
 * 1-based position, its bounds, a shortcut description and a semantic address from
 * context_menu_address. The parent Menu node is modal. The dialog is a modal Dialog node whose two
 * focusable Button children carry bulk_purge_address ids, so an activation from assistive
 * technology can be parsed back into a PurgeChoice.
 */
#include "app/context_menu/context_menu_access.hpp"

#include <fmt/format.h>

#include "app/context_menu/context_entry_text.hpp"
#include "app/context_menu/context_menu_address.hpp"
#include "app/context_menu/context_menu_geometry.hpp"

namespace mail::app {

zelk_ui::AccessNode context_menu_access_node(const ContextMenu& menu, const MailState& state,
                                             const zelk_ui::Rect& window, double text_scale) {
  // The geometry is computed from the window and text scale, so these bounds are the rows that are
  // painted and hit; geometry.entries holds one rectangle per entry and is indexed by i below.
  const ContextMenuGeometry geometry = context_menu_geometry(menu, window, text_scale);
  const MailMessage* message = state.store().get(menu.message);
  const bool read = message != nullptr && message->read;
  const bool starred = message != nullptr && message->starred;
  const std::size_t n = menu.entries.size();
  std::vector<zelk_ui::AccessNode> items;
  items.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const MessageCommand command = menu.entries[i];
    zelk_ui::AccessStates states;
    states.focusable = true;
    // Only the entry whose index equals menu.selected is marked; a selection past the last entry
    // marks none.
    states.selected = i == menu.selected;
    zelk_ui::AccessNode item =
        zelk_ui::AccessNode(zelk_ui::AccessRole::MenuItem,
                            std::string(context_entry_label(command, read, starred)))
            .with_semantic_id(context_entry_address(menu.message, i))
            .with_bounds(geometry.entries[i])
            .with_position(i + 1, n)
            .with_states(states);
    // Only commands that have a key hint get a description; a hint "X" reads as "Shortcut: X".
    if (const auto hint = context_entry_key_hint(command)) {
      item.set_description(fmt::format("Shortcut: {}", *hint));
    }
    items.push_back(std::move(item));
  }
  zelk_ui::AccessStates states;
  states.modal = true;
  return zelk_ui::AccessNode(zelk_ui::AccessRole::Menu, "Message actions")
      .with_description(
          "Use Up and Down Arrow to choose an action, Enter to activate, or Escape to close.")
      .with_bounds(geometry.menu)
      .with_states(states)
      .with_children(std::move(items));
}

// Only a count of 1 takes the singular, so 0 and 3 give "0 trashed messages" and "3 trashed
// messages".
std::string purge_dialog_description(std::size_t count) {
  return fmt::format(
      "{} trashed {} will be removed from this mailbox and cannot be recovered from the server.",
      count, count == 1 ? "message" : "messages");
}

zelk_ui::AccessNode purge_dialog_access_node(const PurgeConfirmation& confirmation,
                                             const zelk_ui::Rect& window) {
  zelk_ui::AccessStates button;
  button.focusable = true;
  zelk_ui::AccessStates dialog;
  dialog.modal = true;
  // The dialog gets bounds from centered_dialog_rect; its buttons carry only semantic ids and no
  // bounds.
  return zelk_ui::AccessNode(zelk_ui::AccessRole::Dialog, "Delete permanently?")
      .with_description(purge_dialog_description(confirmation.count))
      .with_bounds(centered_dialog_rect(window))
      .with_states(dialog)
      .with_child(zelk_ui::AccessNode(zelk_ui::AccessRole::Button, "Cancel")
                      .with_semantic_id(bulk_purge_address(PurgeChoice::Cancel))
                      .with_states(button))
      .with_child(zelk_ui::AccessNode(zelk_ui::AccessRole::Button, "Delete permanently")
                      .with_semantic_id(bulk_purge_address(PurgeChoice::Confirm))
                      .with_states(button));
}

}  // namespace mail::app
