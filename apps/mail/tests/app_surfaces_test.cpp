// The window's modal surfaces and shortcuts driven the way the toolkit drives them: events into
// handle_event, semantic actions, frames of the pump, and the accessibility tree read back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "pane/pane.hpp"
#include "sample/sample_mailbox.hpp"
#include "sample_window_fixture.hpp"
#include "scenes/launch_scenes.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"
#include "ui/launch/picker_answers.hpp"
#include "ui/services/scripted_picker.hpp"

namespace {

using mail::FolderRole;
using mail::MailState;
using zelk_ui::AccessNode;
using zelk_ui::AccessRole;
using zelk_ui::KeyEvent;
using zelk_ui::KeyState;
using zelk_ui::Modifiers;
using zelk_ui::NamedKey;

// Routes events the way the toolkit does. send passes one event to handle_event at scale 1.0, lays
// out again so bounds and the tree match the result, and returns whether the app handled it.
struct Window : app_fixture::SampleWindow {
  bool send(zelk_ui::Event event, Modifiers mods = {}) {
    bool handled = false;
    a->handle_event(event, mods, a.doc, handled, 1.0);
    // Laying out after each event keeps bounds current for the next pointer position or
    // accessibility read.
    lay_out();
    return handled;
  }
  // Both overloads wrap the key in a pressed event and send it, so a test writes only the key and
  // its modifiers.
  bool key(NamedKey k, Modifiers mods = {}) { return send(KeyEvent{KeyState::Pressed, k}, mods); }
  bool key(const char* text, Modifiers mods = {}) {
    return send(KeyEvent{KeyState::Pressed, std::string(text)}, mods);
  }
  // Invokes a semantic address with Activate. The result says whether any element took it.
  bool act(std::string address) {
    return a->perform_semantic_action({std::move(address), zelk_ui::Invocation::Activate}, a.doc);
  }
  // Copies the accessibility root. It is the application, or the top modal surface while one is
  // open.
  AccessNode tree() const { return *a.app->accessibility(); }
};

// What the list shows and holds; a modal surface must leave all of it alone.
struct ListView {
  std::optional<base::Uuid> selected;
  bool bulk = false;
  std::size_t bulk_count = 0;
  std::uint64_t revision = 0;
  bool search_requested = false;
  bool operator==(const ListView&) const = default;
};
// Takes the snapshot under read, so all fields come from the same state.
ListView list_view(Window& w) {
  return w.read([](const MailState& s) {
    return ListView{s.selected, s.bulk_mode, s.bulk_selection.size(), s.store().revision(),
                    s.search_focus_requested};
  });
}

// Inbox message ids in the order the store lists them for that folder.
std::vector<base::Uuid> inbox_ids(Window& w) {
  return w.read([](const MailState& s) {
    std::vector<base::Uuid> ids;
    for (const mail::MailMessage* m : s.store().messages_in_folder(FolderRole::Inbox)) {
      ids.push_back(m->id);
    }
    return ids;
  });
}

// Shift+? opens the card. It becomes the accessibility root, is laid out with non-empty bounds,
// and those bounds are the focus rect.
TEST(ShortcutCard, QuestionMarkOpensTheCardWhichKeepsEveryKeyUntilEscape) {
  Window w;
  EXPECT_TRUE(w.key("?", {.shift = true}));
  const AccessNode card = w.tree();
  EXPECT_EQ(card.role(), AccessRole::Dialog);
  EXPECT_EQ(card.label(), "Mail keyboard shortcuts");
  EXPECT_EQ(card.children().size(), 11u);
  ASSERT_TRUE(card.bounds());
  EXPECT_FALSE(card.bounds()->is_empty()) << "laid out with the window";
  EXPECT_EQ(w.a->focus_rect(), card.bounds());

  const ListView before = list_view(w);
  // Each key reports handled, yet the list view is unchanged: the card swallows the keys instead
  // of passing them to the list.
  for (const char* k : {"e", "x", "s", "u", "/", "c", "r", "p"}) EXPECT_TRUE(w.key(k)) << k;
  EXPECT_TRUE(w.key(NamedKey::ArrowDown));
  EXPECT_TRUE(w.key(NamedKey::Enter));
  EXPECT_TRUE(w.key("e", {.alt = true}));
  EXPECT_EQ(list_view(w), before);
  EXPECT_TRUE(w.a->shortcut_overlay().open);

  // Escape closes the card, and the tree root goes back to the application.
  EXPECT_TRUE(w.key(NamedKey::Escape));
  EXPECT_FALSE(w.a->shortcut_overlay().open);
  EXPECT_EQ(w.tree().role(), AccessRole::Application);
}

TEST(Shortcuts, ArchiveCountsTheBulkSelectionAndPreviewSaysItKeepsTheReadState) {
  Window w;
  const std::vector<base::Uuid> ids = inbox_ids(w);
  ASSERT_GE(ids.size(), 3u);
  // x enters bulk mode. With two messages toggled, Shift+E archives the bulk selection and counts
  // it in the plural.
  EXPECT_TRUE(w.key("x"));
  w.write([&](MailState& s) {
    s.toggle_bulk_selection(ids[0]);
    s.toggle_bulk_selection(ids[1]);
  });
  EXPECT_TRUE(w.key("E", {.shift = true}));
  EXPECT_EQ(w.status(), "Archived 2 messages");
  // After one more toggle, the next archive counts 1 and uses the singular "message".
  w.write([&](MailState& s) { s.toggle_bulk_selection(ids[2]); });
  EXPECT_TRUE(w.key("e"));
  EXPECT_EQ(w.status(), "Archived 1 message");

  // x again leaves bulk mode, so the Alt and Control checks run against a plain selection.
  EXPECT_TRUE(w.key("x"));
  EXPECT_FALSE(w.read([](const MailState& s) { return s.bulk_mode; }));
  const ListView before = list_view(w);
  // Alt+e and Control+e report unhandled, unlike the keys a modal surface swallows.
  EXPECT_FALSE(w.key("e", {.alt = true}));
  EXPECT_FALSE(w.key("e", {.control = true}));
  EXPECT_EQ(list_view(w), before) << "Alt+e and Control+e do nothing";

  ASSERT_TRUE(w.read([](const MailState& s) { return s.selected.has_value(); }));
  // p previews the selected message, and the status says its read state stays as it was.
  EXPECT_TRUE(w.key("p"));
  EXPECT_EQ(w.status(), "Previewing without changing this message’s read state");
}

TEST(Shortcuts, SlashFocusesSearchAndOnlyTypingMovesTheSelection) {
  Window w;
  // The last row, so that a selection of the first row cannot pass for it.
  const base::Uuid last = w.write([](MailState& s) {
    s.selected = s.visible_rows().back().id;
    return *s.selected;
  });
  EXPECT_TRUE(w.key("/"));
  w.a.frame();  // the list takes the focus request
  // A release of / and an ArrowLeft inside the field neither type into the query nor move the
  // selection.
  w.send(KeyEvent{KeyState::Released, std::string("/")});
  w.send(KeyEvent{KeyState::Pressed, NamedKey::ArrowLeft});
  w.read([&](const MailState& s) {
    EXPECT_TRUE(s.search_focused);
    EXPECT_EQ(s.search_query, "");
    EXPECT_EQ(s.selected, last) << "focusing the field changes nothing";
  });
  // Typing filters the list, and the selection moves to the first row of the results.
  EXPECT_TRUE(w.key("a"));
  w.read([&](const MailState& s) {
    EXPECT_EQ(s.search_query, "a");
    ASSERT_FALSE(s.visible_rows().empty());
    EXPECT_EQ(s.selected, s.visible_rows().front().id);
  });
}

// Keys come in batches between frames: what is typed right after the search key, before the
// list paints again, is the query and must never act on the selected message.
TEST(Shortcuts, KeysTypedRightAfterTheSearchKeyAreTheQueryEvenBeforeAFrame) {
  // The two keys that focus search.
  struct Case {
    const char* name;
    const char* key;
    Modifiers mods;
  };
  const Case cases[] = {
      {"slash", "/", {}},
      {"Control+F", "f", {.control = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    const ListView before = list_view(w);
    ASSERT_TRUE(before.selected);
    EXPECT_TRUE(w.key(c.key, c.mods));
    // No frame runs between these keys. s, u and e would otherwise star, mark unread and archive,
    // so the focus must take effect inside handle_event itself.
    for (const char* typed : {"s", "u", "e"}) w.key(typed);
    w.read([&](const MailState& s) {
      EXPECT_TRUE(s.search_focused);
      EXPECT_EQ(s.search_query, "sue");
      // The store revision is unchanged, so none of the typed keys acted on a message.
      EXPECT_EQ(s.store().revision(), before.revision) << "no message was starred or archived";
    });
  }
}

// In a narrow window the list and its search field may be hidden behind the reader or the
// drawer; the search key brings them back, so what is typed next shows where it goes.
TEST(Shortcuts, TheSearchKeyInANarrowWindowShowsTheListWhoseFieldTakesTheKeys) {
  struct Case {
    const char* name;
    bool reader;  // else the drawer
  };
  const Case cases[] = {{"over the reader", true}, {"over the drawer", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    // Lays out at 560 by 860 with the dark theme, a size the test expects to count as a narrow
    // layout.
    const auto lay_out_narrow = [&] {
      zelk_ui::LayoutTree tree(1.0);
      const zelk_ui::NodeId node = w.a->build_layout(tree, zelk_ui::Theme::dark());
      tree.compute(node, zelk_ui::Size{560, 860});
      w.a->apply_layout(tree, node, 0, 0);
    };
    // Like Window::key, but lays out at the narrow size afterwards, since Window::send would call
    // the fixture's lay_out instead.
    const auto press = [&](KeyEvent key) {
      bool handled = false;
      w.a->handle_event(key, {}, w.a.doc, handled, 1.0);
      lay_out_narrow();
    };
    lay_out_narrow();
    if (c.reader) {
      // Enter opens the selected message in the reader, which covers the list in the narrow
      // layout.
      press(KeyEvent{KeyState::Pressed, NamedKey::Enter});
      ASSERT_TRUE(w.read([](const MailState& s) { return s.detail_shown; }));
    } else {
      w.a->shell().open_drawer();
      lay_out_narrow();
      ASSERT_TRUE(w.read([](const MailState& s) { return s.sidebar_shown; }));
    }
    // / brings the list back and focuses its field, so the following e becomes the query instead
    // of archiving.
    press(KeyEvent{KeyState::Pressed, std::string("/")});
    press(KeyEvent{KeyState::Pressed, std::string("e")});
    w.read([](const MailState& s) {
      EXPECT_TRUE(s.narrow_layout);
      EXPECT_FALSE(s.detail_shown);
      EXPECT_FALSE(s.sidebar_shown);
      EXPECT_TRUE(s.search_focused);
      EXPECT_EQ(s.search_query, "e");
    });
  }
}

// The wheel may carry the selected row out of view; a selection key brings it back, also at the
// first or last row where the selection itself cannot move any further.
TEST(Shortcuts, ASelectionKeyAtEitherEndShowsTheSelectedRowAgain) {
  struct Case {
    const char* name;
    bool last_row;
    double wheel_lines;  // positive turns the wheel away from the user: towards the top
    NamedKey key;
  };
  const Case cases[] = {
      {"ArrowDown on the last row after scrolling to the top", true, 200, NamedKey::ArrowDown},
      {"ArrowUp on the first row after scrolling to the end", false, -200, NamedKey::ArrowUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    // Replaces the app with 40 one-message conversations and no engine, so the list is long enough
    // to scroll.
    w.a = app_fixture::make_app(state_fixture::one_message_conversations(40), false);
    w.a.frame();
    w.lay_out();
    auto& list = dynamic_cast<mail::pane::Pane&>(w.a->shell().list());
    const base::Uuid row = w.write([&](MailState& s) {
      const auto& rows = s.visible_rows();
      s.selected = c.last_row ? rows.back().id : rows.front().id;
      return *s.selected;
    });
    w.lay_out();
    const double shown = list.list_scroll();
    // The pointer moves onto the list first, so the wheel scrolls the list.
    w.send(zelk_ui::PointerMove{{430, 400}});
    // 200 lines in either direction is enough to carry the selected row out of view.
    w.send(zelk_ui::Scroll{zelk_ui::LineDelta{0, c.wheel_lines}});
    ASSERT_NE(list.list_scroll(), shown) << "the wheel moved the row out of view";

    // The selection cannot move past the end, yet the key is handled, the same row stays selected,
    // and the scroll returns to where the row showed.
    EXPECT_TRUE(w.key(c.key));
    EXPECT_EQ(w.read([](const MailState& s) { return s.selected; }), row);
    EXPECT_EQ(list.list_scroll(), shown);
  }
}

TEST(ContextMenu, OpensAtItsAnchorWalksWithKeysAndClosesWithEscape) {
  Window w;
  const base::Uuid selected = *w.read([](const MailState& s) { return s.selected; });
  w.write([&](MailState& s) {
    // The menu opens through the request queue at the anchor 790, 206, which its bounds must start
    // at.
    s.push_request({mail::AppRequest::OpenContextMenu{selected, 790, 206}});
  });
  w.a->apply_queued_operations();
  const AccessNode menu = w.tree();
  EXPECT_EQ(menu.role(), AccessRole::Menu);
  EXPECT_EQ(menu.label(), "Message actions");
  ASSERT_EQ(menu.children().size(), 8u);
  EXPECT_EQ(menu.bounds()->x0, 790);
  EXPECT_EQ(menu.bounds()->y0, 206);
  EXPECT_EQ(menu.children()[3].label(), "Mark read");
  // Entries describe their shortcut. The entry at index 3, Mark read, shows U.
  EXPECT_EQ(menu.children()[3].description(), "Shortcut: U");

  const ListView before = list_view(w);
  // From the first entry, ArrowUp wraps to index 7 of 8, and two ArrowDowns go 7 → 0 → 1, so the
  // walk wraps both ways.
  EXPECT_TRUE(w.key(NamedKey::ArrowUp));
  EXPECT_EQ(w.a->context_menu()->selected, 7u);
  EXPECT_TRUE(w.key(NamedKey::ArrowDown));
  EXPECT_TRUE(w.key(NamedKey::ArrowDown));
  EXPECT_EQ(w.a->context_menu()->selected, 1u);
  // z and F5 are claimed by the menu and reach nothing beneath.
  EXPECT_TRUE(w.key("z"));
  EXPECT_TRUE(w.key(NamedKey::F5));
  EXPECT_EQ(list_view(w), before) << "the list beneath never sees the menu's keys";
  EXPECT_TRUE(w.key(NamedKey::Escape));
  EXPECT_FALSE(w.a->context_menu());
  EXPECT_EQ(w.tree().role(), AccessRole::Application);

  // Enter runs the selected entry: Mark read.
  w.write([&](MailState& s) {
    s.push_request({mail::AppRequest::OpenContextMenu{selected, 790, 206}});
  });
  w.a->apply_queued_operations();
  // The menu is reopened, and activating the Mark read entry's semantic id runs it, closes the
  // menu and marks the message read.
  EXPECT_TRUE(w.act(menu.children()[3].semantic_id().value()));
  EXPECT_FALSE(w.a->context_menu());
  EXPECT_TRUE(w.read([&](const MailState& s) { return s.store().get(selected)->read; }));
}

TEST(ContextMenu, APrimaryClickOnAnEntryRunsItAndOneOutsideCloses) {
  Window w;
  const base::Uuid selected = *w.read([](const MailState& s) { return s.selected; });
  const auto open = [&] {
    w.write([&](MailState& s) {
      s.push_request({mail::AppRequest::OpenContextMenu{selected, 790, 206}});
    });
    w.a->apply_queued_operations();
  };
  open();
  // The entry at index 4, which the test expects to star the message. A click at its center runs
  // it.
  const zelk_ui::Rect star = *w.tree().children()[4].bounds();
  w.send(zelk_ui::PointerMove{star.center()});
  EXPECT_TRUE(w.send(zelk_ui::PointerButton{}));
  EXPECT_TRUE(w.read([&](const MailState& s) { return s.store().get(selected)->starred; }));
  open();
  // A click at 10, 790, away from the menu, closes it and is still reported as handled.
  w.send(zelk_ui::PointerMove{{10, 790}});
  EXPECT_TRUE(w.send(zelk_ui::PointerButton{}));
  EXPECT_FALSE(w.a->context_menu());
}

// Two Inbox messages moved to Trash in the store and the document, selected in bulk mode.
std::vector<base::Uuid> trash_two(Window& w) {
  // Needs at least two Inbox messages. It moves the first two to Trash in both the store and the
  // document and toggles them into the bulk selection.
  const std::vector<base::Uuid> ids = inbox_ids(w);
  w.write([&](MailState& s) {
    s.bulk_mode = true;
    for (std::size_t i = 0; i < 2; ++i) {
      s.move_message(w.a.doc, ids[i], FolderRole::Trash);
      s.toggle_bulk_selection(ids[i]);
    }
    // Empties the request queue, so each test starts with nothing queued.
    s.requests.clear();
  });
  return {ids[0], ids[1]};
}

TEST(PurgeConfirmation, ShiftDeleteAsksAndOnlyTheDialogIsDescribed) {
  Window w;
  const std::vector<base::Uuid> trashed = trash_two(w);
  // Shift+Delete over a trashed bulk selection asks first, and the dialog alone becomes the
  // accessibility root, counting 2 messages.
  EXPECT_TRUE(w.key(NamedKey::Delete, {.shift = true}));
  const AccessNode dialog = w.tree();
  EXPECT_EQ(dialog.role(), AccessRole::Dialog);
  EXPECT_EQ(dialog.label(), "Delete permanently?");
  EXPECT_EQ(dialog.description(),
            "2 trashed messages will be removed from this mailbox and cannot be recovered from "
            "the server.");
  ASSERT_EQ(dialog.children().size(), 2u);

  const ListView before = list_view(w);
  EXPECT_TRUE(w.key(NamedKey::Escape));
  EXPECT_FALSE(w.a->purge_confirmation());
  EXPECT_EQ(list_view(w), before) << "cancelling changes nothing";

  // Shift+Backspace asks again. Confirming through the semantic address purges, and the store no
  // longer holds the message.
  EXPECT_TRUE(w.key(NamedKey::Backspace, {.shift = true}));
  EXPECT_TRUE(w.act("mail.bulk-purge:confirm"));
  EXPECT_EQ(w.status(), "Permanently deleted 2 trashed messages");
  EXPECT_EQ(w.read([&](const MailState& s) { return s.store().get(trashed[0]); }), nullptr);
  // With nothing pending, the confirm address is not taken.
  EXPECT_FALSE(w.act("mail.bulk-purge:confirm")) << "nothing pending any more";
}

TEST(ModalSurfaces, EveryShortcutKeySentToAnOpenSurfaceLeavesTheListAlone) {
  struct Surface {
    const char* name;
    std::function<void(Window&)> open;
    std::function<bool(Window&)> still_open;
  };
  // Each surface opens its own way, and still_open checks it survived the keys.
  const Surface surfaces[] = {
      {"shortcut card", [](Window& w) { w.key("?"); },
       [](Window& w) { return w.a->shortcut_overlay().open; }},
      {"purge confirmation",
       [](Window& w) {
         trash_two(w);
         w.key(NamedKey::Delete, {.shift = true});
       },
       [](Window& w) { return w.a->purge_confirmation().has_value(); }},
      {"context menu",
       [](Window& w) {
         const base::Uuid id = *w.read([](const MailState& s) { return s.selected; });
         w.write([&](MailState& s) {
           s.push_request({mail::AppRequest::OpenContextMenu{id, 790, 206}});
         });
         w.a->apply_queued_operations();
       },
       [](Window& w) { return w.a->context_menu().has_value(); }},
      {"setup sheet", [](Window& w) { w.a->open_setup(std::nullopt); },
       [](Window& w) { return w.a->setup().is_open(); }},
  };
  // The keys of the window's shortcut table that none of these surfaces uses itself.
  const std::vector<std::pair<KeyEvent, Modifiers>> keys = {
      {{KeyState::Pressed, NamedKey::F5}, {}},
      {{KeyState::Pressed, NamedKey::ArrowDown}, {.alt = true}},
      {{KeyState::Pressed, NamedKey::PageDown}, {}},
      {{KeyState::Pressed, std::string("a")}, {.control = true}},
      {{KeyState::Pressed, std::string("f")}, {.control = true}},
      {{KeyState::Pressed, std::string("p")}, {}},
      {{KeyState::Pressed, std::string("x")}, {}},
      {{KeyState::Pressed, std::string("c")}, {}},
      {{KeyState::Pressed, std::string("/")}, {}},
      {{KeyState::Released, std::string("e")}, {}},
  };
  // A fresh window per surface. Every key, including the release of e, must be claimed while the
  // list and the surface stay as they were.
  for (const Surface& surface : surfaces) {
    Window w;
    surface.open(w);
    ASSERT_TRUE(surface.still_open(w)) << surface.name;
    const ListView before = list_view(w);
    for (const auto& [key, mods] : keys) {
      EXPECT_TRUE(w.send(key, mods)) << surface.name << ": " << zelk_ui::describe(key);
    }
    EXPECT_EQ(list_view(w), before) << surface.name;
    EXPECT_TRUE(surface.still_open(w)) << surface.name;
  }
}

// The composer floats over the panes, so a menu or the setup sheet can open while it is open:
// the surface painted on top is the one that takes the keys and describes the window.
TEST(ModalSurfaces, OverTheComposerTheTopSurfaceTakesTheKeysAndTheTree) {
  struct Cover {
    const char* name;
    std::function<void(Window&)> open;
    std::function<bool(Window&)> still_open;
    const char* label;
  };
  const Cover covers[] = {
      {"context menu",
       [](Window& w) {
         const base::Uuid id = *w.read([](const MailState& s) { return s.selected; });
         w.write([&](MailState& s) {
           s.push_request({mail::AppRequest::OpenContextMenu{id, 790, 206}});
         });
         w.a->apply_queued_operations();
       },
       [](Window& w) { return w.a->context_menu().has_value(); }, "Message actions"},
      {"setup sheet", [](Window& w) { w.a->open_setup(std::nullopt); },
       [](Window& w) { return w.a->setup().is_open(); }, "Mail account setup"},
  };
  for (const Cover& cover : covers) {
    Window w;
    // The composer opens through the queue and is laid out before the cover opens over it.
    w.write([](MailState& s) { s.push_request({mail::AppRequest::ComposeNew{}}); });
    w.a->apply_queued_operations();
    w.lay_out();
    ASSERT_TRUE(w.a->composer().is_open()) << cover.name;
    cover.open(w);
    w.lay_out();
    ASSERT_TRUE(cover.still_open(w)) << cover.name;
    // The tree is labelled by the cover, not by the composer beneath it.
    EXPECT_EQ(w.tree().label(), cover.label) << cover.name;
    EXPECT_TRUE(w.key(NamedKey::Escape)) << cover.name;
    EXPECT_FALSE(cover.still_open(w)) << cover.name << ": Escape closes the top surface";
    EXPECT_TRUE(w.a->composer().is_open()) << cover.name << ": the composer beneath stays";
    // Once the cover closes, the composer describes the window again.
    EXPECT_EQ(w.tree().label(), "Compose email") << cover.name;
  }
}

TEST(AttachmentSave, TheReaderSavesTheSampleSketchThroughAScriptedPick) {
  // The scripted picker answers save requests with the paths pushed onto answers, in order.
  test_support::TempDir dir;
  zelk_ui::launch::PickerAnswers answers;
  const zelk_ui::portal::ScriptedPicker scripted(answers);
  Window w;
  // Walks the store order to find the sample message whose first attachment is spanning-tree.pdf.
  const auto sketch = w.read([](const MailState& s) -> std::optional<base::Uuid> {
    for (const base::Uuid& id : s.store().order()) {
      const mail::MailMessage* m = s.store().get(id);
      if (m != nullptr && !m->attachments.empty() &&
          m->attachments[0].filename == "spanning-tree.pdf") {
        return id;
      }
    }
    return std::nullopt;
  });
  ASSERT_TRUE(sketch);
  const std::string address = "mail.reader:" + sketch->to_string() + ":save-attachment:0";
  // Until that message is selected, its save address is refused.
  EXPECT_FALSE(w.act(address)) << "only the selected message's attachments";
  w.write([&](MailState& s) { s.selected = *sketch; });

  // Runs frames until the status moves past the picker prompt, or five seconds pass.
  const auto wait_for_the_picker = [&] {
    test_support::repeat_until([&] { w.a.frame(); },
                               [&] { return w.status() != "Choose where to save the attachment"; },
                               std::chrono::seconds(5));
  };
  // link.pdf is a symbolic link to a path that does not exist. Saving to it is refused, not
  // written through the link.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.pdf");
  answers.push(dir / "link.pdf");
  ASSERT_TRUE(w.act(address));
  EXPECT_EQ(w.status(), "Choose where to save the attachment");
  wait_for_the_picker();
  EXPECT_EQ(w.status(),
            "Couldn’t save spanning-tree.pdf: refusing to overwrite a symbolic-link destination");

  answers.push(dir / "sketch.pdf");
  ASSERT_TRUE(w.act(address));
  // While the pick is pending, next_wakeup asks for another frame, so the pump keeps polling.
  EXPECT_TRUE(w.a->next_wakeup()) << "the pump keeps polling while the picker is open";
  wait_for_the_picker();
  EXPECT_EQ(w.status(), "Saved spanning-tree.pdf to " + (dir / "sketch.pdf").string());
  const auto bytes = base::read_file(dir / "sketch.pdf");
  ASSERT_TRUE(bytes);
  // The saved file is the 46-byte sample attachment and begins with a PDF header.
  EXPECT_EQ(bytes->size(), 46u);
  EXPECT_TRUE(bytes->starts_with("%PDF-1.4"));
}

TEST(Routing, APointerScaleOfZeroOrBelowCountsAsOne) {
  // A scale of 0 or -2 is treated as 1: the pointer arrives unchanged, first in the state and
  // then, with the card open, in the overlay.
  for (const double scale : {0.0, -2.0}) {
    Window w;
    bool handled = false;
    w.a->handle_event(zelk_ui::PointerMove{{300, 200}}, {}, w.a.doc, handled, scale);
    EXPECT_EQ(w.read([](const MailState& s) { return s.pointer; }), (zelk_ui::Point{300, 200}))
        << scale;
    // ? opens the card, so the second move goes to the overlay's pointer.
    w.key("?");
    w.a->handle_event(zelk_ui::PointerMove{{40, 30}}, {}, w.a.doc, handled, scale);
    EXPECT_EQ(w.a->shortcut_overlay().pointer, (zelk_ui::Point{40, 30})) << scale;
  }
}

TEST(Scenes, TheMenuAndPurgeScenesOpenTheirSurfaceWithoutSendingAnything) {
  // Scenes are built by name. The menu scene opens 8 entries at 790, 206. The purge scene asks
  // about 2 messages with no engine and an empty request queue, and its dialog is the
  // accessibility root.
  const auto menu_app = mail::scenes::build_scene_app("context_menu");
  ASSERT_TRUE(menu_app->context_menu());
  EXPECT_EQ(menu_app->context_menu()->anchor, (zelk_ui::Point{790, 206}));
  EXPECT_EQ(menu_app->context_menu()->entries.size(), 8u) << "an Inbox message";

  const auto purge_app = mail::scenes::build_scene_app("bulk_purge_confirmation");
  ASSERT_TRUE(purge_app->purge_confirmation());
  EXPECT_EQ(purge_app->purge_confirmation()->count, 2u);
  EXPECT_FALSE(purge_app->has_engine());
  EXPECT_TRUE(purge_app->state().read([](const MailState& s) { return s.requests.empty(); }))
      << "nothing queued for the server";
  const AccessNode tree = *purge_app->accessibility();
  EXPECT_EQ(tree.label(), "Delete permanently?");
}

}  // namespace
