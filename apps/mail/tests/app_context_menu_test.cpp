/*
 * Tests the message context menu and the permanent-delete (purge) dialog. open_context_menu builds
 * a ContextMenu from the shared mail state. context_menu_geometry turns that menu, the window and
 * the text scale into one scale and the rectangles for the menu and its entries. The key, pointer,
 * accessibility and paint functions all use that geometry. activate_context_entry runs an entry's
 * command against the state and document and always clears the optional menu. The purge path has
 * two steps: request_purge_confirmation checks the bulk selection first, and purge_confirmed
 * deletes later, only if that selection is still all in Trash.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/context_menu/context_entry_text.hpp"
#include "app/context_menu/context_menu_access.hpp"
#include "app/context_menu/context_menu_address.hpp"
#include "app/context_menu/context_menu_commands.hpp"
#include "app/context_menu/context_menu_geometry.hpp"
#include "app/context_menu/context_menu_input.hpp"
#include "app/context_menu/context_menu_paint.hpp"
#include "state_fixture.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"

namespace {

using mail::FolderRole;
using mail::MessageCommand;
using mail::app::ContextMenu;
using mail::app::MenuInput;
using mail::app::PurgeInput;
using state_fixture::id;
using zelk_ui::KeyEvent;
using zelk_ui::KeyState;
using zelk_ui::NamedKey;
using zelk_ui::Point;
using zelk_ui::Rect;

// A 1280 by 800 window, large enough that the default menu fits at its anchor without moving.
const Rect kWindow{0, 0, 1280, 800};

// The entries an Inbox message gets, in order; tests below rely on these indexes, e.g. 3 is
// ToggleRead, 5 Archive, 6 Delete.
const std::vector<MessageCommand> kInboxEntries{
    MessageCommand::Reply,      MessageCommand::ReplyAll,   MessageCommand::Forward,
    MessageCommand::ToggleRead, MessageCommand::ToggleStar, MessageCommand::Archive,
    MessageCommand::Delete,     MessageCommand::MarkJunk};

// The default anchor fits at scale 1: the right edge is 790 + 248 = 1038 and the bottom is 206 +
// 54 + 36 * 8 = 548, both inside kWindow.
ContextMenu inbox_menu(Point anchor = {790, 206}) {
  return ContextMenu{id(1), kInboxEntries, anchor, 0};
}

// Only the entry count matters to geometry, so every entry is Reply.
ContextMenu menu_of(std::size_t n, Point anchor) {
  ContextMenu menu{id(1), {}, anchor, 0};
  menu.entries.assign(n, MessageCommand::Reply);
  return menu;
}

// Containment includes shared edges, so a rect equal to its outer rect counts as inside.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

// Only ToggleRead and ToggleStar change label with the read and starred flags; Reply, ToggleRead,
// ToggleStar, Archive and Delete have key hints, the rest have none.
TEST(ContextEntryText, LabelsFollowReadAndStarredAndFiveCommandsHaveKeys) {
  struct Case {
    MessageCommand command;
    const char* plain;         // unread, unstarred
    const char* read_starred;  // read and starred
    std::optional<std::string_view> hint;
  };
  const Case cases[] = {
      {MessageCommand::Reply, "Reply", "Reply", "R"},
      {MessageCommand::ReplyAll, "Reply all", "Reply all", std::nullopt},
      {MessageCommand::Forward, "Forward", "Forward", std::nullopt},
      {MessageCommand::ToggleRead, "Mark read", "Mark unread", "U"},
      {MessageCommand::ToggleStar, "Star", "Remove star", "S"},
      {MessageCommand::Archive, "Archive", "Archive", "E"},
      {MessageCommand::Delete, "Delete", "Delete", "Del"},
      {MessageCommand::MoveToInbox, "Move to Inbox", "Move to Inbox", std::nullopt},
      {MessageCommand::MarkJunk, "Mark as junk", "Mark as junk", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::app::context_entry_label(c.command, false, false), c.plain);
    EXPECT_EQ(mail::app::context_entry_label(c.command, true, true), c.read_starred);
    EXPECT_EQ(mail::app::context_entry_key_hint(c.command), c.hint) << c.plain;
  }
}

// The menu is 248 wide and 54 + 36 per entry high, times one scale, with the first entry 48 below
// the top. The scale is the text scale held to 0.75..2, then shrunk so the menu fits the window
// less 12. For example, 9 entries in a 200-high window need 378 at scale 1, so the scale becomes
// 188 / 378. In the 200-wide window, scale 1.5 would need width 372, so the scale becomes 188 /
// 248. A NaN text scale gives 1.
TEST(ContextMenuGeometry, OneScaleForMenuAndEntriesKeepsBothInsideTheWindow) {
  struct Case {
    const char* name;
    std::size_t entries;
    Rect window;
    double text_scale;
    double scale;
  };
  const Case cases[] = {
      {"normal text", 8, kWindow, 1.0, 1.0},
      {"small text is limited to 0.75", 8, kWindow, 0.5, 0.75},
      {"text scale 3 is limited to 2", 9, kWindow, 3.0, 2.0},
      {"a short window shrinks the menu to fit", 9, Rect{0, 0, 300, 200}, 1.0,
       (200.0 - 12) / (54 + 36 * 9)},
      {"a narrow window shrinks the menu to fit", 2, Rect{0, 0, 200, 800}, 1.5, (200.0 - 12) / 248},
      {"a scale that is not a number", 8, kWindow, std::nan(""), 1.0},
  };
  for (const Case& c : cases) {
    // Anchors inside, far beyond and before the window must all give the same scale and a menu
    // inside the window.
    for (const Point anchor : {Point{790, 206}, Point{1e6, 1e6}, Point{-50, -50}}) {
      const ContextMenu menu = menu_of(c.entries, anchor);
      const auto g = mail::app::context_menu_geometry(menu, c.window, c.text_scale);
      EXPECT_DOUBLE_EQ(g.scale, c.scale) << c.name;
      EXPECT_DOUBLE_EQ(g.menu.width(), 248 * c.scale) << c.name;
      EXPECT_DOUBLE_EQ(g.menu.height(), c.scale * (54 + 36 * static_cast<double>(c.entries)))
          << c.name;
      EXPECT_TRUE(inside(g.menu, c.window)) << c.name;
      ASSERT_EQ(g.entries.size(), c.entries) << c.name;
      for (std::size_t i = 0; i < c.entries; ++i) {
        EXPECT_TRUE(inside(g.entries[i], g.menu)) << c.name << " entry " << i;
        EXPECT_NEAR(g.entries[i].height(), 36 * c.scale, 1e-9) << c.name;
      }
      EXPECT_DOUBLE_EQ(g.entries[0].y0 - g.menu.y0, 48 * c.scale) << c.name;
    }
  }
}

// An anchor that fits places the top-left corner exactly there. Otherwise the menu is pushed in to
// 8 from the right and bottom edges and 4 from the left and top.
TEST(ContextMenuGeometry, TheMenuOpensAtItsAnchorOrMovesInsideTheEdges) {
  const Rect at = mail::app::context_menu_rect(inbox_menu(), kWindow, 1.0);
  EXPECT_EQ(at, (Rect{790, 206, 790 + 248, 206 + 54 + 36 * 8}));
  const Rect corner = mail::app::context_menu_rect(inbox_menu({1280, 800}), kWindow, 1.0);
  EXPECT_EQ(corner.x1, 1272);
  EXPECT_EQ(corner.y1, 792);
  const Rect beyond = mail::app::context_menu_rect(inbox_menu({-30, -30}), kWindow, 1.0);
  EXPECT_EQ(beyond.x0, 4);
  EXPECT_EQ(beyond.y0, 4);
}

// The dialog is 420 by 206 when that fits, centred: (1280 - 420) / 2 = 430 and (800 - 206) / 2 =
// 297. A smaller window gets the window inset by 20 on each side, and a 10 by 10 window leaves an
// empty rect.
TEST(ContextMenuGeometry, ThePurgeDialogIsCentredAndAtMost420By206) {
  EXPECT_EQ(mail::app::centered_dialog_rect(Rect{0, 0, 300, 200}), (Rect{20, 20, 280, 180}));
  EXPECT_EQ(mail::app::centered_dialog_rect(kWindow), (Rect{430, 297, 850, 503}));
  EXPECT_TRUE(mail::app::centered_dialog_rect(Rect{0, 0, 10, 10}).is_empty());
}

KeyEvent press(NamedKey k) {
  return KeyEvent{KeyState::Pressed, k};
}
KeyEvent press(const char* t) {
  return KeyEvent{KeyState::Pressed, std::string(t)};
}

// Arrows wrap around, Tab moves down, and Home and End jump. Escape closes without moving the
// selection, and Enter and Space run the selected entry. A shortcut letter (in either case) or
// Backspace runs the index of its command, not the selection. Other keys and all releases give a
// default MenuInput and leave the selection alone.
TEST(ContextMenuInput, KeysMoveTheSelectionRunEntriesOrClose) {
  using Kind = MenuInput::Kind;
  struct Case {
    const char* name;
    std::size_t selected;
    KeyEvent key;
    MenuInput expected;
    std::size_t selected_after;
  };
  const Case cases[] = {
      {"ArrowUp on the first wraps to the last", 0, press(NamedKey::ArrowUp), {}, 7},
      {"ArrowDown on the last wraps to the first", 7, press(NamedKey::ArrowDown), {}, 0},
      {"Tab moves down", 2, press(NamedKey::Tab), {}, 3},
      {"Home", 5, press(NamedKey::Home), {}, 0},
      {"End", 1, press(NamedKey::End), {}, 7},
      {"Escape closes", 3, press(NamedKey::Escape), {Kind::Close}, 3},
      {"Enter runs the selection", 3, press(NamedKey::Enter), {Kind::Activate, 3}, 3},
      {"Space runs the selection", 4, press(" "), {Kind::Activate, 4}, 4},
      {"e runs Archive", 0, press("e"), {Kind::Activate, 5}, 0},
      {"U runs the read toggle", 0, press("U"), {Kind::Activate, 3}, 0},
      {"Backspace runs Delete", 0, press(NamedKey::Backspace), {Kind::Activate, 6}, 0},
      {"z is swallowed", 2, press("z"), {}, 2},
      {"F5 is swallowed", 2, press(NamedKey::F5), {}, 2},
      {"a release is swallowed", 2, KeyEvent{KeyState::Released, NamedKey::Escape}, {}, 2},
  };
  for (const Case& c : cases) {
    ContextMenu menu = inbox_menu();
    menu.selected = c.selected;
    EXPECT_EQ(mail::app::context_menu_key(menu, c.key), c.expected) << c.name;
    EXPECT_EQ(menu.selected, c.selected_after) << c.name;
  }
  // With no entries a shortcut closes the menu. A shortcut whose command is missing from a
  // non-empty menu is only consumed.
  ContextMenu empty{id(1), {}, {}, 0};
  EXPECT_EQ(mail::app::context_menu_key(empty, press("e")).kind, Kind::Close);
  ContextMenu no_archive{id(1), {MessageCommand::Reply}, {}, 0};
  EXPECT_EQ(mail::app::context_menu_key(no_archive, press("e")).kind, Kind::Consumed);
}

TEST(ContextMenuInput, APrimaryPressRunsTheEntryUnderThePointerAndAnyOtherPressCloses) {
  using Kind = MenuInput::Kind;
  // Text scale 3 is held to geometry scale 2, so hit testing must use the scaled entry rects.
  const auto g = mail::app::context_menu_geometry(inbox_menu(), kWindow, 3.0);
  const Point on_third = g.entries[2].center();
  const zelk_ui::PointerButton primary{};
  const zelk_ui::PointerButton other{zelk_ui::PointerButtonKind::Other};
  const zelk_ui::PointerButton release{zelk_ui::PointerButtonKind::Primary,
                                       zelk_ui::ButtonState::Released};
  // A primary press runs the entry under the pointer. A primary press on the header, or a press of
  // another button, closes the menu. A primary release passes through.
  EXPECT_EQ(mail::app::context_menu_button(g, primary, on_third), (MenuInput{Kind::Activate, 2}));
  EXPECT_EQ(mail::app::context_menu_button(g, primary, {g.menu.x0 + 2, g.menu.y0 + 2}).kind,
            Kind::Close)
      << "the header is no entry";
  EXPECT_EQ(mail::app::context_menu_button(g, other, on_third).kind, Kind::Close);
  EXPECT_EQ(mail::app::context_menu_button(g, release, on_third).kind, Kind::Pass);
}

TEST(PurgeDialogInput, ClicksOnTheButtonsKeysAndOutsideClicks) {
  // At kWindow the dialog is 430,297 to 850,503. Confirm is hit at x1 - 100, Cancel at x1 - 200,
  // and nothing between them at x1 - 170 or 53 above the bottom. A primary click outside cancels,
  // but another button outside is swallowed. Enter confirms, Escape cancels, and other keys and
  // scrolls are swallowed.
  const Rect d = mail::app::centered_dialog_rect(kWindow);
  const zelk_ui::Event click = zelk_ui::PointerButton{};
  struct Case {
    const char* name;
    zelk_ui::Event event;
    Point pointer;
    PurgeInput expected;
  };
  const Case cases[] = {
      {"Delete permanently", click, {d.x1 - 100, d.y1 - 30}, PurgeInput::Confirm},
      {"Cancel", click, {d.x1 - 200, d.y1 - 30}, PurgeInput::Cancel},
      {"the gap between the buttons", click, {d.x1 - 170, d.y1 - 30}, PurgeInput::Swallowed},
      {"just above the buttons", click, {d.x1 - 100, d.y1 - 53}, PurgeInput::Swallowed},
      {"outside the dialog", click, {d.x0 - 5, d.y0}, PurgeInput::Cancel},
      {"another button outside",
       zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Other},
       {0, 0},
       PurgeInput::Swallowed},
      {"Enter", press(NamedKey::Enter), {}, PurgeInput::Confirm},
      {"Escape", press(NamedKey::Escape), {}, PurgeInput::Cancel},
      {"e", press("e"), {}, PurgeInput::Swallowed},
      {"a scroll", zelk_ui::Scroll{zelk_ui::LineDelta{0, 1}}, {}, PurgeInput::Swallowed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::app::purge_dialog_event(c.event, c.pointer, d), c.expected) << c.name;
  }
}

TEST(ContextMenuAddress, EntryAndPurgeAddressesRoundTripAndRefuseTheRest) {
  // The address is the prefix, the message id as a UUID and the decimal entry index, separated by
  // colons.
  const std::string address = mail::app::context_entry_address(id(7), 3);
  EXPECT_EQ(address, "mail.context:00000000-0000-0000-0000-000000000007:3");
  const auto parsed = mail::app::parse_context_entry_address(address);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->message, id(7));
  EXPECT_EQ(parsed->entry, 3u);
  // Parsing refuses an empty, signed or overflowing index, an id that is not a UUID, a missing id
  // and another prefix.
  for (const char* bad : {"mail.context:00000000-0000-0000-0000-000000000007:",
                          "mail.context:00000000-0000-0000-0000-000000000007:-1",
                          "mail.context:00000000-0000-0000-0000-000000000007:+1",
                          "mail.context:00000000-0000-0000-0000-000000000007:99999999999999999999",
                          "mail.context:not-a-uuid:1", "mail.context:", "mail.reader:x:1"}) {
    EXPECT_FALSE(mail::app::parse_context_entry_address(bad)) << bad;
  }
  // Purge addresses must match confirm or cancel exactly; a longer word is refused.
  EXPECT_EQ(mail::app::parse_bulk_purge_address("mail.bulk-purge:confirm"),
            mail::app::PurgeChoice::Confirm);
  EXPECT_EQ(mail::app::parse_bulk_purge_address("mail.bulk-purge:cancel"),
            mail::app::PurgeChoice::Cancel);
  EXPECT_FALSE(mail::app::parse_bulk_purge_address("mail.bulk-purge:confirmed"));
}

using state_fixture::Msg;

// A document that files the messages in Trash, as the first frame seeds it from the store.
zelk_document::Document trash_document(std::initializer_list<std::uint8_t> messages) {
  // Each message is filed under its id string, the same form the store uses.
  zelk_document::Document doc;
  for (std::uint8_t n : messages)
    mail::doc::set_message_folder(doc, id(n).to_string(), FolderRole::Trash);
  return doc;
}

TEST(ContextMenuCommands, ActivatingMarkReadClosesTheMenuAndTheReopenedMenuOffersMarkUnread) {
  const mail::SharedMailState state = state_fixture::state_of({Msg{.n = 1}}).into_shared();
  zelk_document::Document doc;
  // The menu is built from the message in the shared state; the anchor is the pointer position
  // from the request.
  std::optional<ContextMenu> menu =
      mail::app::open_context_menu(state, mail::AppRequest::OpenContextMenu{id(1), 790, 206});
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->entries, kInboxEntries) << "an Inbox message has no Move to Inbox";
  // Child 3 of the accessibility node is the ToggleRead entry, whose label shows the current read
  // flag.
  auto labels = [&](const ContextMenu& m) {
    return state.read([&](const mail::MailState& s) {
      return mail::app::context_menu_access_node(m, s, kWindow, 1.0).children()[3].label();
    });
  };
  EXPECT_EQ(labels(*menu), "Mark read");

  // Running entry 3 toggles the message to read and clears the menu, so reopening offers the
  // opposite label.
  EXPECT_EQ(mail::app::activate_context_entry(menu, 3, state, doc),
            mail::app::ContextEntryRun::Ran);
  EXPECT_FALSE(menu);
  EXPECT_TRUE(state.read([](const mail::MailState& s) { return s.store().get(id(1))->read; }));
  menu = mail::app::open_context_menu(state, {id(1), 0, 0});
  EXPECT_EQ(labels(*menu), "Mark unread");

  // Index 8 is one past the last of 8 entries: it reports NoSuchEntry but still clears the menu,
  // so the next call finds no menu at all.
  EXPECT_EQ(mail::app::activate_context_entry(menu, 8, state, doc),
            mail::app::ContextEntryRun::NoSuchEntry);
  EXPECT_FALSE(menu) << "the menu closes in every case";
  EXPECT_EQ(mail::app::activate_context_entry(menu, 0, state, doc),
            mail::app::ContextEntryRun::NoMenu);
}

TEST(ContextMenuCommands, AMenuOutsideTheInboxOffersMoveToInboxAndAGoneMessageSaysSo) {
  // A message outside the Inbox gets 9 entries, with MoveToInbox inserted before MarkJunk at index
  // 7. An id that is not in the store opens no menu.
  const mail::SharedMailState state =
      state_fixture::state_of({Msg{.n = 1, .folder = FolderRole::Archive}}).into_shared();
  zelk_document::Document doc;
  std::optional<ContextMenu> menu = mail::app::open_context_menu(state, {id(1), 0, 0});
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->entries.size(), 9u);
  EXPECT_EQ(menu->entries[7], MessageCommand::MoveToInbox);
  EXPECT_FALSE(mail::app::open_context_menu(state, {id(9), 0, 0})) << "not loaded: no entries";

  // Removing the message after the menu opened makes any entry report MessageGone, set a status
  // and queue no request.
  state.write([](mail::MailState& s) { s.store().remove(id(1)); });
  EXPECT_EQ(mail::app::activate_context_entry(menu, 0, state, doc),
            mail::app::ContextEntryRun::MessageGone);
  EXPECT_EQ(state.read([](const mail::MailState& s) { return s.status; }),
            "That message is no longer available.");
  EXPECT_TRUE(state.read([](const mail::MailState& s) { return s.requests.empty(); }));
}

// A purge is offered only when the bulk selection is non-empty and all of it is in Trash;
// otherwise no count is pending and the status says why. Confirming removes only the selected
// messages, even though the document files both 1 and 2 in Trash. The status count is singular for
// one message and plural otherwise.
TEST(PurgeConfirmation, OnlyAnAllTrashSelectionIsAskedForAndConfirmingSaysHowManyWent) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> selected;
    std::optional<std::size_t> pending;
    const char* status;
  };
  const Case cases[] = {
      {"nothing selected", {}, std::nullopt, "Select messages before deleting them permanently"},
      {"one outside Trash",
       {1, 3},
       std::nullopt,
       "Permanent deletion requires an all-Trash selection"},
      {"one in Trash", {1}, 1, "Permanently deleted 1 trashed message"},
      {"two in Trash", {1, 2}, 2, "Permanently deleted 2 trashed messages"},
  };
  for (const Case& c : cases) {
    const mail::SharedMailState state =
        state_fixture::state_of({Msg{.n = 1, .folder = FolderRole::Trash},
                                 Msg{.n = 2, .folder = FolderRole::Trash}, Msg{.n = 3}})
            .into_shared();
    state.write([&](mail::MailState& s) {
      s.bulk_mode = true;
      for (std::uint8_t n : c.selected) s.bulk_selection.push_back(id(n));
    });
    const auto pending = mail::app::request_purge_confirmation(state);
    EXPECT_EQ(pending ? std::optional(pending->count) : std::nullopt, c.pending) << c.name;
    if (pending) {
      zelk_document::Document doc = trash_document({1, 2});
      EXPECT_EQ(mail::app::purge_confirmed(state, doc), *c.pending) << c.name;
      EXPECT_EQ(state.read([](const mail::MailState& s) { return s.store().get(id(1)); }), nullptr)
          << c.name;
    }
    EXPECT_EQ(state.read([](const mail::MailState& s) { return s.status; }), c.status) << c.name;
  }
}

// Moving message 2 out of Trash between asking and confirming makes the whole purge refused, so
// message 1, still in Trash, also survives.
TEST(PurgeConfirmation, ASelectionRestoredFromTrashBeforeConfirmingDeletesNothing) {
  const mail::SharedMailState state =
      state_fixture::state_of(
          {Msg{.n = 1, .folder = FolderRole::Trash}, Msg{.n = 2, .folder = FolderRole::Trash}})
          .into_shared();
  state.write([](mail::MailState& s) {
    s.bulk_mode = true;
    s.bulk_selection = {id(1), id(2)};
  });
  ASSERT_TRUE(mail::app::request_purge_confirmation(state));
  state.write([](mail::MailState& s) { s.store().set_folder(id(2), FolderRole::Inbox); });
  zelk_document::Document doc = trash_document({1, 2});
  EXPECT_EQ(mail::app::purge_confirmed(state, doc), 0u);
  EXPECT_EQ(state.read([](const mail::MailState& s) { return s.status; }),
            "Nothing was deleted; the selected messages changed before confirmation");
  EXPECT_NE(state.read([](const mail::MailState& s) { return s.store().get(id(1)); }), nullptr);
}

// One child per entry, each with its entry address, its rect, a 1-based position out of the count
// and a shortcut description where the command has a key. Only the child at menu.selected is
// marked selected. The starred message turns entry 4 into Remove star.
TEST(ContextMenuAccess, TheMenuIsAModalMenuWithOneItemPerEntry) {
  const mail::MailState state = state_fixture::state_of({Msg{.n = 1, .starred = true}});
  ContextMenu menu = inbox_menu();
  menu.selected = 2;
  const zelk_ui::AccessNode node = mail::app::context_menu_access_node(menu, state, kWindow, 1.0);
  const auto g = mail::app::context_menu_geometry(menu, kWindow, 1.0);
  EXPECT_EQ(node.role(), zelk_ui::AccessRole::Menu);
  EXPECT_EQ(node.label(), "Message actions");
  EXPECT_EQ(node.description(),
            "Use Up and Down Arrow to choose an action, Enter to activate, or Escape to close.");
  EXPECT_TRUE(node.states().modal);
  EXPECT_EQ(node.bounds(), g.menu);
  ASSERT_EQ(node.children().size(), 8u);
  const zelk_ui::AccessNode& read = node.children()[3];
  EXPECT_EQ(read.label(), "Mark read");
  EXPECT_EQ(read.description(), "Shortcut: U");
  EXPECT_EQ(read.semantic_id(), mail::app::context_entry_address(id(1), 3));
  EXPECT_EQ(read.bounds(), g.entries[3]);
  EXPECT_EQ(read.position(), (zelk_ui::AccessPosition{4, 8}));
  EXPECT_EQ(node.children()[4].label(), "Remove star");
  EXPECT_FALSE(node.children()[1].description()) << "Reply all has no key";
  EXPECT_TRUE(node.children()[2].states().selected);
  EXPECT_FALSE(read.states().selected);
}

TEST(ContextMenuAccess, ThePurgeDialogHasItsCountAndTwoButtons) {
  // The count given is the pending number, and the description uses the singular for 1. The two
  // children are Cancel and then Delete permanently, with the bulk-purge addresses.
  const zelk_ui::AccessNode one = mail::app::purge_dialog_access_node({1}, kWindow);
  EXPECT_EQ(one.description(),
            "1 trashed message will be removed from this mailbox and cannot be recovered from the "
            "server.");
  const zelk_ui::AccessNode two = mail::app::purge_dialog_access_node({2}, kWindow);
  EXPECT_EQ(two.role(), zelk_ui::AccessRole::Dialog);
  EXPECT_EQ(two.label(), "Delete permanently?");
  EXPECT_TRUE(two.states().modal);
  EXPECT_EQ(two.bounds(), mail::app::centered_dialog_rect(kWindow));
  ASSERT_EQ(two.children().size(), 2u);
  EXPECT_EQ(two.children()[0].label(), "Cancel");
  EXPECT_EQ(two.children()[0].semantic_id(), "mail.bulk-purge:cancel");
  EXPECT_EQ(two.children()[1].label(), "Delete permanently");
  EXPECT_EQ(two.children()[1].semantic_id(), "mail.bulk-purge:confirm");
  EXPECT_TRUE(two.children()[1].states().focusable);
}

TEST(ContextMenuPaint, AtALargeTextScaleEverythingPaintedStaysInsideTheMenu) {
  const mail::MailState state = state_fixture::state_of({Msg{.n = 1, .subject = "Quarterly plan"}});
  zelk_ui::Theme theme = zelk_ui::Theme::dark();
  theme.text_scale = 3.0f;
  zelk_ui::TestTextRenderer text;
  text.set_text_scale(3.0f);
  // The corner anchor and text scale 3 force both clamping and the largest menu scale.
  const ContextMenu menu = inbox_menu({1280, 800});
  const auto g = mail::app::context_menu_geometry(menu, kWindow, 3.0);
  zelk_ui::RecordingScene scene;
  mail::app::paint_context_menu(scene, {}, text, theme, menu, state, kWindow, {0, 0});
  ASSERT_NE(scene.find_text("Mark read"), nullptr);
  for (const zelk_ui::RecordedOp& op : scene.ops()) {
    Rect r = op.rect;
    // A text op has no useful rect, so its box is estimated from its origin and measured width:
    // the size is divided by the renderer's text scale of 3 before measuring, and the height is
    // 1.25 times the size.
    if (op.kind == zelk_ui::RecordedOp::Kind::Text) {
      const double width =
          text.measure_weighted(op.text.plain_text(), op.text.size / 3.0f, op.text.weight).width;
      r = Rect{op.text.origin.x, op.text.origin.y, op.text.origin.x + width,
               op.text.origin.y + 1.25 * op.text.size};
    }
    EXPECT_TRUE(inside(r, g.menu))
        << "op " << static_cast<int>(op.kind) << " " << op.text.plain_text();
  }
}

TEST(ContextMenuPaint, TheHoveredEntryTakesTheOnlyHighlightFromTheSelectedOne) {
  const mail::MailState state = state_fixture::state_of({Msg{.n = 1}});
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::TestTextRenderer text;
  ContextMenu menu = inbox_menu();
  menu.selected = 1;
  const auto g = mail::app::context_menu_geometry(menu, kWindow, 1.0);
  // Highlights are accent-coloured rounded fills other than the menu background itself.
  auto highlights = [&](Point pointer) {
    zelk_ui::RecordingScene scene;
    mail::app::paint_context_menu(scene, {}, text, theme, menu, state, kWindow, pointer);
    std::vector<std::pair<Rect, float>> out;
    for (const auto& op : scene.ops_of(zelk_ui::RecordedOp::Kind::FillRoundRect)) {
      if (op.color.r == theme.accent.r && op.rect != g.menu) out.emplace_back(op.rect, op.color.a);
    }
    return out;
  };
  // With the pointer off the menu, the selected entry 1 carries the only highlight at 0.16 of the
  // accent alpha. Hovering entry 5 moves that single highlight there at 0.22.
  const auto idle = highlights({0, 0});
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle[0].first, g.entries[1]);
  EXPECT_FLOAT_EQ(idle[0].second, theme.accent.a * 0.16f);
  const auto hover = highlights(g.entries[5].center());
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_EQ(hover[0].first, g.entries[5]);
  EXPECT_FLOAT_EQ(hover[0].second, theme.accent.a * 0.22f);
}

}  // namespace
