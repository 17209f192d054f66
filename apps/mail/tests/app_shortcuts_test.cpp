/*
 * Checks the pure mapping global_shortcut from a key event, its modifiers and a ShortcutContext to
 * one ShortcutCommand, with no window involved. Small helpers build pressed key events and
 * contexts: a selected message, or a selected message in bulk mode. The first test sweeps every
 * key the table reacts to across each surface that holds input and expects None. The second walks
 * single rows and compares by command name, so a failure prints readable names. The last checks
 * that releases never act.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shortcuts/global_shortcuts.hpp"

namespace {

using mail::app::global_shortcut;
using mail::app::ShortcutCommand;
using mail::app::ShortcutContext;
using zelk_ui::KeyEvent;
using zelk_ui::KeyState;
using zelk_ui::Modifiers;
using zelk_ui::NamedKey;

// Builds a pressed event for a named key. Only presses are expected to act, as OnlyPressesAct
// checks below.
KeyEvent named(NamedKey key) {
  return KeyEvent{KeyState::Pressed, key};
}
// Builds a pressed event carrying typed text. The text is moved into the event rather than copied.
KeyEvent typed(std::string text) {
  return KeyEvent{KeyState::Pressed, std::move(text)};
}

// Designated initializers set one flag each and leave every other modifier false, so each row
// tests exactly one modifier. kNone is the plain key.
const Modifiers kNone{};
const Modifiers kShift{.shift = true};
const Modifiers kControl{.control = true};
const Modifiers kAlt{.alt = true};
const Modifiers kSuper{.super_key = true};

// A default context with only a message selected. hidden_list below starts from it and hides the
// list, so list visibility alone decides those rows.
ShortcutContext selected() {
  ShortcutContext c;
  c.message_selected = true;
  return c;
}
// Bulk mode is layered on a selection, so bulk rows also have message_selected true. That isolates
// bulk mode as the reason Enter and p give None there.
ShortcutContext bulk() {
  ShortcutContext c = selected();
  c.bulk_mode = true;
  return c;
}

// The returned name is copied into a std::string, so EXPECT_EQ prints command names instead of
// enum values when a row fails.
std::string name(ShortcutCommand command) {
  return std::string(mail::app::shortcut_command_name(command));
}

// Every key the table knows, with every modifier it reacts to.
std::vector<std::pair<KeyEvent, Modifiers>> every_shortcut_key() {
  // Each named key is listed plain and with Shift, and each typed text also with Control. That
  // gives 11 × 2 + 12 × 3 = 58 key and modifier pairs.
  std::vector<std::pair<KeyEvent, Modifiers>> keys;
  for (NamedKey k : {NamedKey::F5, NamedKey::Enter, NamedKey::ArrowDown, NamedKey::ArrowUp,
                     NamedKey::Escape, NamedKey::Delete, NamedKey::Backspace, NamedKey::Tab,
                     NamedKey::Space, NamedKey::Home, NamedKey::End}) {
    keys.emplace_back(named(k), kNone);
    keys.emplace_back(named(k), kShift);
  }
  for (const char* t : {"p", "?", "x", "c", "/", "e", "s", "r", "u", "E", "a", "f"}) {
    keys.emplace_back(typed(t), kNone);
    keys.emplace_back(typed(t), kShift);
    keys.emplace_back(typed(t), kControl);
  }
  return keys;
}

// Every surface must block every key both with a plain selection and in bulk mode. Bulk mode gives
// Escape, Delete and e commands of their own, and a surface holding input must still override
// them.
TEST(GlobalShortcuts, AnySurfaceHoldingInputKeepsEveryKeyFromTheWindow) {
  struct Case {
    const char* name;
    // A pointer to a bool member of ShortcutContext, so one loop can switch each surface's flag on
    // in turn.
    bool ShortcutContext::*holder;
  };
  const Case cases[] = {
      {"shortcut overlay open", &ShortcutContext::overlay_open},
      {"purge confirmation pending", &ShortcutContext::purge_pending},
      {"composer open", &ShortcutContext::composer_open},
      {"context menu open", &ShortcutContext::menu_open},
      {"setup sheet open", &ShortcutContext::sheet_open},
      {"welcome screen shown", &ShortcutContext::welcome_shown},
      {"search field focused", &ShortcutContext::search_focused},
  };
  for (const Case& c : cases) {
    // base is taken by value, so setting the holder flag changes only this copy and the next
    // surface starts from a clean context.
    for (ShortcutContext base : {selected(), bulk()}) {
      // Applies the member pointer to the copy: only this surface's flag becomes true.
      base.*c.holder = true;
      for (const auto& [key, mods] : every_shortcut_key()) {
        // The message names the surface and describes the key, so a leak points to the exact pair.
        EXPECT_EQ(global_shortcut(key, mods, base), ShortcutCommand::None)
            << c.name << ": " << zelk_ui::describe(zelk_ui::Event{key});
      }
    }
  }
}

// Each row pairs a key, modifiers and context with the one command expected. Neighbouring rows
// differ in a single input to show which one decides: Enter with Shift opens the selection, with
// Control it gives None.
TEST(GlobalShortcuts, KeysActByModifiersCaseAndSelection) {
  struct Case {
    const char* name;
    KeyEvent key;
    Modifiers mods;
    ShortcutContext context;
    ShortcutCommand expected;
  };
  // A selected message whose list is hidden. Enter and Control+a both give None here even though a
  // message is selected.
  ShortcutContext hidden_list = selected();
  hidden_list.list_visible = false;
  const Case cases[] = {
      {"F5 with any modifier", named(NamedKey::F5), kAlt, ShortcutContext{},
       ShortcutCommand::Refresh},
      {"Enter opens the selection", named(NamedKey::Enter), kShift, selected(),
       ShortcutCommand::OpenSelected},
      {"Control+Enter does not", named(NamedKey::Enter), kControl, selected(),
       ShortcutCommand::None},
      {"Enter with the list hidden", named(NamedKey::Enter), kNone, hidden_list,
       ShortcutCommand::None},
      {"Enter in bulk mode", named(NamedKey::Enter), kNone, bulk(), ShortcutCommand::None},
      {"Enter without a selection", named(NamedKey::Enter), kNone, ShortcutContext{},
       ShortcutCommand::None},
      {"arrows whatever the modifiers", named(NamedKey::ArrowUp), kAlt, ShortcutContext{},
       ShortcutCommand::SelectPrevious},
      {"ArrowDown", named(NamedKey::ArrowDown), kNone, ShortcutContext{},
       ShortcutCommand::SelectNext},
      {"Escape leaves bulk mode", named(NamedKey::Escape), kNone, bulk(),
       ShortcutCommand::LeaveBulkMode},
      {"Escape outside bulk mode", named(NamedKey::Escape), kNone, selected(),
       ShortcutCommand::None},
      {"Delete in bulk mode trashes", named(NamedKey::Delete), kNone, bulk(),
       ShortcutCommand::TrashBulkSelection},
      {"Shift+Backspace in bulk mode asks to purge", named(NamedKey::Backspace), kShift, bulk(),
       ShortcutCommand::ConfirmPurge},
      {"Shift+Delete on one message deletes it", named(NamedKey::Delete), kShift, selected(),
       ShortcutCommand::DeleteSelected},
      {"Control+Delete does nothing", named(NamedKey::Delete), kControl, bulk(),
       ShortcutCommand::None},
      {"Delete without a selection", named(NamedKey::Delete), kNone, ShortcutContext{},
       ShortcutCommand::None},
      {"Control+A selects all", typed("A"), kControl, ShortcutContext{},
       ShortcutCommand::SelectAllVisible},
      {"Super+a selects all", typed("a"), kSuper, ShortcutContext{},
       ShortcutCommand::SelectAllVisible},
      {"Control+a with the list hidden", typed("a"), kControl, hidden_list, ShortcutCommand::None},
      {"Control+f focuses search", typed("f"), kControl, ShortcutContext{},
       ShortcutCommand::FocusSearch},
      {"plain a is nothing", typed("a"), kNone, selected(), ShortcutCommand::None},
      {"p previews", typed("p"), kNone, selected(), ShortcutCommand::PreviewSelected},
      {"p in bulk mode falls through to nothing", typed("p"), kNone, bulk(), ShortcutCommand::None},
      {"? opens the overlay", typed("?"), kShift, ShortcutContext{},
       ShortcutCommand::OpenShortcutOverlay},
      {"x toggles bulk mode", typed("X"), kShift, ShortcutContext{},
       ShortcutCommand::ToggleBulkMode},
      {"c composes", typed("c"), kNone, ShortcutContext{}, ShortcutCommand::ComposeNew},
      {"/ focuses search", typed("/"), kNone, ShortcutContext{}, ShortcutCommand::FocusSearch},
      {"e archives the selection", typed("e"), kNone, selected(), ShortcutCommand::ArchiveSelected},
      {"Shift+E archives like e", typed("E"), kShift, selected(), ShortcutCommand::ArchiveSelected},
      {"e in bulk mode archives the bulk selection", typed("e"), kNone, bulk(),
       ShortcutCommand::ArchiveBulkSelection},
      {"Alt+e does nothing", typed("e"), kAlt, selected(), ShortcutCommand::None},
      {"Alt+e in bulk mode does nothing", typed("e"), kAlt, bulk(), ShortcutCommand::None},
      {"Control+e does nothing", typed("e"), kControl, selected(), ShortcutCommand::None},
      {"e without a selection", typed("e"), kNone, ShortcutContext{}, ShortcutCommand::None},
      {"s stars", typed("s"), kNone, selected(), ShortcutCommand::ToggleStarSelected},
      {"r replies", typed("r"), kNone, selected(), ShortcutCommand::ReplySelected},
      {"r without a selection", typed("r"), kNone, ShortcutContext{}, ShortcutCommand::None},
      {"u marks unread", typed("u"), kNone, selected(), ShortcutCommand::MarkSelectedUnread},
      {"u in bulk mode", typed("U"), kShift, bulk(), ShortcutCommand::MarkBulkSelectionUnread},
      {"a two-letter text is no shortcut", typed("ee"), kNone, selected(), ShortcutCommand::None},
      {"a non-ASCII letter is no shortcut", typed("é"), kNone, selected(), ShortcutCommand::None},
  };
  // The row's name tags each failure, since every row runs in this one loop.
  for (const Case& c : cases) {
    EXPECT_EQ(name(global_shortcut(c.key, c.mods, c.context)), name(c.expected)) << c.name;
  }
}

// Releases of a typed key and of F5 both give None, though a pressed F5 refreshes with any
// modifier.
TEST(GlobalShortcuts, OnlyPressesAct) {
  // Built directly with Released, since the named and typed helpers only make presses.
  const KeyEvent released{KeyState::Released, std::string("e")};
  EXPECT_EQ(global_shortcut(released, kNone, selected()), ShortcutCommand::None);
  const KeyEvent f5_up{KeyState::Released, NamedKey::F5};
  EXPECT_EQ(global_shortcut(f5_up, kNone, selected()), ShortcutCommand::None);
}

}  // namespace
