#pragma once
// Keys and clicks for the context menu and the purge dialog, decided without side effects beyond
// the menu's own selection; the application carries out the answer. While either surface is open
// it consumes what it is offered, so nothing reaches the panes beneath it.
#include <cstddef>
#include <cstdint>

#include "app/context_menu/context_menu.hpp"
#include "app/context_menu/context_menu_geometry.hpp"
#include "ui/event.hpp"

namespace mail::app {

struct MenuInput {
  enum class Kind : std::uint8_t {
    Consumed,  // the key moved the selection or did nothing
    Close,
    Activate,  // run `entry`; the key stays consumed whatever the run reports
    Pass,      // not the menu's: routing goes on
  };
  Kind kind = Kind::Consumed;
  std::size_t entry = 0;
  friend bool operator==(const MenuInput&, const MenuInput&) = default;
};

// Any key event while the menu is open; only presses act.
MenuInput context_menu_key(ContextMenu& menu, const zelk_ui::KeyEvent& key);
// A button event with the pointer from the last move: a primary press runs the entry under it or
// closes the menu outside every entry; another button's press closes; releases pass.
MenuInput context_menu_button(const ContextMenuGeometry& geometry,
                              const zelk_ui::PointerButton& button, zelk_ui::Point pointer);

enum class PurgeInput : std::uint8_t { Swallowed, Confirm, Cancel };

// Every event while the confirmation is pending: Enter or a click on "Delete permanently"
// confirms, Escape, a click on "Cancel" or a click outside the dialog cancels.
PurgeInput purge_dialog_event(const zelk_ui::Event& event, zelk_ui::Point pointer,
                              const zelk_ui::Rect& dialog);

}  // namespace mail::app
