/*
 * Turns key and pointer events into MenuInput or PurgeInput answers. context_menu_key maps letter
 * shortcuts, activation and selection moves, and the selection is the only state it changes.
 * context_menu_button hit-tests with entry_at from the shared geometry. purge_dialog_event decides
 * the dialog's outcome from Enter or Escape, or from a click tested against the button rectangles
 * in context_menu_geometry.
 */
#include "app/context_menu/context_menu_input.hpp"

#include <algorithm>
#include <optional>

namespace mail::app {
namespace {

using zelk_ui::NamedKey;

// The command a key names in the menu: r, u, s, e in any case, Backspace or Delete.
std::optional<MessageCommand> command_key(const zelk_ui::KeyEvent& key) {
  if (key.is(NamedKey::Backspace) || key.is(NamedKey::Delete)) return MessageCommand::Delete;
  const std::string_view text = key.text();
  // Text of more than one character, or none, names no command.
  if (text.size() != 1) return std::nullopt;
  switch (text.front()) {
    case 'r':
    case 'R':
      return MessageCommand::Reply;
    case 'u':
    case 'U':
      return MessageCommand::ToggleRead;
    case 's':
    case 'S':
      return MessageCommand::ToggleStar;
    case 'e':
    case 'E':
      return MessageCommand::Archive;
    default:
      return std::nullopt;
  }
}

MenuInput activate(std::size_t entry) {
  return {MenuInput::Kind::Activate, entry};
}

}  // namespace

MenuInput context_menu_key(ContextMenu& menu, const zelk_ui::KeyEvent& key) {
  // A release answers the default, Consumed, so releases are swallowed as well.
  if (!key.pressed()) return {};
  const std::size_t n = menu.entries.size();
  // An empty menu closes on any press; this also keeps n - 1 below from wrapping.
  if (n == 0) return {MenuInput::Kind::Close};
  if (const auto command = command_key(key)) {
    const auto it = std::ranges::find(menu.entries, *command);
    // A shortcut whose command is not among the entries is consumed without effect, instead of
    // falling through to navigation.
    if (it == menu.entries.end()) return {};
    return activate(static_cast<std::size_t>(it - menu.entries.begin()));
  }
  // The selection is not clamped here; an index past the end is answered NoSuchEntry by
  // activate_context_entry, which still closes the menu.
  if (key.text() == " " || key.is(NamedKey::Enter)) return activate(menu.selected);
  // A selection past the end moves from the last entry: with selected 7 and 3 entries, i is 2, and
  // Down wraps to 0.
  const std::size_t i = std::min(menu.selected, n - 1);
  if (key.is(NamedKey::Tab) || key.is(NamedKey::ArrowDown)) {
    menu.selected = i + 1 == n ? 0 : i + 1;
  } else if (key.is(NamedKey::ArrowUp)) {
    menu.selected = i == 0 ? n - 1 : i - 1;
  } else if (key.is(NamedKey::Home)) {
    menu.selected = 0;
  } else if (key.is(NamedKey::End)) {
    menu.selected = n - 1;
  } else if (key.is(NamedKey::Escape)) {
    return {MenuInput::Kind::Close};
  }
  return {};
}

MenuInput context_menu_button(const ContextMenuGeometry& geometry,
                              const zelk_ui::PointerButton& button, zelk_ui::Point pointer) {
  // Releases pass, so the panes beneath still see them.
  if (button.state != zelk_ui::ButtonState::Pressed) return {MenuInput::Kind::Pass};
  if (button.button != zelk_ui::PointerButtonKind::Primary) return {MenuInput::Kind::Close};
  if (const auto entry = geometry.entry_at(pointer)) return activate(*entry);
  return {MenuInput::Kind::Close};
}

PurgeInput purge_dialog_event(const zelk_ui::Event& event, zelk_ui::Point pointer,
                              const zelk_ui::Rect& dialog) {
  if (const auto* key = std::get_if<zelk_ui::KeyEvent>(&event)) {
    if (!key->pressed()) return PurgeInput::Swallowed;
    if (key->is(NamedKey::Enter)) return PurgeInput::Confirm;
    if (key->is(NamedKey::Escape)) return PurgeInput::Cancel;
    return PurgeInput::Swallowed;
  }
  const auto* button = std::get_if<zelk_ui::PointerButton>(&event);
  // Moves, scrolls, releases and non-primary presses are all swallowed while the dialog is open.
  if (button == nullptr || !button->primary_press()) return PurgeInput::Swallowed;
  // The button rectangles do not overlap: Cancel ends 176 px and Confirm starts 166 px from the
  // right edge.
  if (purge_confirm_button_rect(dialog).contains(pointer)) return PurgeInput::Confirm;
  if (purge_cancel_button_rect(dialog).contains(pointer)) return PurgeInput::Cancel;
  return dialog.contains(pointer) ? PurgeInput::Swallowed : PurgeInput::Cancel;
}

}  // namespace mail::app
