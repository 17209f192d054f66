// The panes' semantic addresses read strictly and performed on the sample window, and which
// surface keeps a shortcut key from the window's shortcut table once it holds the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/pane_addresses.hpp"
#include "sample/sample_mailbox.hpp"
#include "sample_window_fixture.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"

namespace {

using mail::BulkAction;
using mail::FolderRole;
using mail::MailState;
using mail::MessageCommand;
using mail::app::AccountAddress;
using mail::app::BulkAddress;
using mail::app::BulkVerb;
using mail::app::FolderAddress;
using mail::app::MessageAddress;
using mail::app::PaneAddress;
using mail::app::ReaderCommandAddress;
using mail::app::SaveAttachmentAddress;
using zelk_ui::Invocation;
using zelk_ui::KeyEvent;
using zelk_ui::KeyState;
using zelk_ui::Modifiers;
using zelk_ui::NamedKey;

// The text form of the id, parsed once; it is dereferenced on the assumption that it parses.
const std::string kId = "5bbd1386-d204-4fd6-8a6e-63eda13d42ff";
const base::Uuid kUuid = *base::Uuid::parse(kId);

// Two addresses match only when they hold the same alternative and the fields of that alternative
// are equal. The final branch covers every other alternative, which must have a `message` member
// for this to compile.
bool same(const PaneAddress& a, const PaneAddress& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // std::get cannot throw here, because the two indexes were compared first.
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, ReaderCommandAddress>) {
          return x.message == y.message && x.command == y.command;
        } else if constexpr (std::is_same_v<T, SaveAttachmentAddress>) {
          return x.message == y.message && x.index == y.index;
        } else if constexpr (std::is_same_v<T, AccountAddress>) {
          return x.account == y.account;
        } else if constexpr (std::is_same_v<T, FolderAddress>) {
          return x.account == y.account && x.role == y.role;
        } else if constexpr (std::is_same_v<T, BulkAddress>) {
          return x.verb == y.verb;
        } else {
          return x.message == y.message;
        }
      },
      a);
}

TEST(PaneAddresses, TheTreesFormsAreReadAndEveryOtherSpellingIsRefused) {
  struct Case {
    const char* name;
    std::string address;
    std::optional<PaneAddress> expected;
  };
  const Case cases[] = {
      {"reader reply", "mail.reader:" + kId + ":reply",
       ReaderCommandAddress{kUuid, MessageCommand::Reply}},
      {"reader star", "mail.reader:" + kId + ":star",
       ReaderCommandAddress{kUuid, MessageCommand::ToggleStar}},
      {"reader read", "mail.reader:" + kId + ":read",
       ReaderCommandAddress{kUuid, MessageCommand::ToggleRead}},
      {"attachment", "mail.reader:" + kId + ":save-attachment:12",
       SaveAttachmentAddress{kUuid, 12}},
      {"account", "mail.account:1", AccountAddress{1}},
      {"folder", "mail.folder:0:junk", FolderAddress{0, FolderRole::Junk}},
      {"bulk verb", "mail.bulk:select-all", BulkAddress{BulkVerb::SelectAll}},
      {"bulk delete", "mail.bulk:delete", BulkAddress{BulkVerb::Delete}},
      {"message", "mail.message:" + kId, MessageAddress{kUuid}},
      {"upper-case id", "mail.message:5BBD1386-D204-4FD6-8A6E-63EDA13D42FF", std::nullopt},
      {"id without hyphens", "mail.message:5bbd1386d2044fd68a6e63eda13d42ff", std::nullopt},
      {"id with a tail", "mail.message:" + kId + ":0", std::nullopt},
      {"reader verb outside the toolbar", "mail.reader:" + kId + ":forward", std::nullopt},
      {"reader without a verb", "mail.reader:" + kId, std::nullopt},
      {"attachment without an index", "mail.reader:" + kId + ":save-attachment:", std::nullopt},
      {"signed attachment index", "mail.reader:" + kId + ":save-attachment:-1", std::nullopt},
      {"account index with a sign", "mail.account:+1", std::nullopt},
      {"account index past 19 digits", "mail.account:12345678901234567890", std::nullopt},
      {"account without an index", "mail.account:", std::nullopt},
      {"folder display name", "mail.folder:0:Inbox", std::nullopt},
      {"folder without an account", "mail.folder:inbox", std::nullopt},
      {"bulk verb in another case", "mail.bulk:Archive", std::nullopt},
      {"bulk purge dialog prefix", "mail.bulk-purge:confirm", std::nullopt},
  };
  // ASSERT stops at the first case whose presence differs from what is expected, since
  // dereferencing `expected` would not be valid then.
  for (const Case& c : cases) {
    const auto parsed = mail::app::parse_pane_address(c.address);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
    if (parsed) {
      EXPECT_TRUE(same(*parsed, *c.expected)) << c.name;
    }
  }
  // is_pane_address judges by prefix alone: an unparseable bulk verb still counts, while the
  // bulk-purge dialog and context-menu prefixes do not.
  EXPECT_TRUE(mail::app::is_pane_address("mail.bulk:nonsense"));
  EXPECT_FALSE(mail::app::is_pane_address("mail.bulk-purge:confirm"));
  EXPECT_FALSE(mail::app::is_pane_address("mail.context:" + kId + ":0"));
}

// The sample window with helpers that perform an action or key and then lay out again, so that
// later reads of rows and state see the result.
struct Window : app_fixture::SampleWindow {
  // Draws the whole window into a recording scene with the test text renderer and the dark theme;
  // nothing is inspected.
  void paint() {
    zelk_ui::RecordingScene scene;
    zelk_ui::TestTextRenderer text;
    zelk_ui::DrawContext cx;
    a->draw(scene, zelk_ui::Affine::identity(), text, zelk_ui::Theme::dark(), cx);
  }
  // Returns whether the app handled the semantic action. The layout runs even when it did not.
  bool act(const std::string& address, Invocation kind = Invocation::Activate) {
    const bool handled = a->perform_semantic_action({address, kind}, a.doc);
    lay_out();
    return handled;
  }
  // Routes a key at scale 1.0 and reports whether any surface consumed it.
  bool key(KeyEvent key, Modifiers mods = {}) {
    bool handled = false;
    a->handle_event(key, mods, a.doc, handled, 1.0);
    lay_out();
    return handled;
  }
};

// Builds a message row's address from the id's text form.
std::string message(const base::Uuid& id) {
  return "mail.message:" + id.to_string();
}

TEST(PaneActions, BulkVerbsNeedBulkModeAndASelectionAndCountWhatTheyChanged) {
  Window w;
  const std::vector<base::Uuid> rows = w.rows();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_FALSE(w.act("mail.bulk:archive")) << "outside bulk mode";
  EXPECT_FALSE(w.act("mail.bulk:select-all")) << "outside bulk mode";
  // Search focus is set beforehand to show that entering bulk mode clears both the focus and the
  // pending request.
  w.write([](MailState& s) { s.search_focused = s.search_focus_requested = true; });
  ASSERT_TRUE(w.act("mail.bulk:toggle"));
  EXPECT_TRUE(w.read([](const MailState& s) {
    return s.bulk_mode && !s.search_focused && !s.search_focus_requested;
  }));
  EXPECT_FALSE(w.act("mail.bulk:archive")) << "nothing selected";
  EXPECT_FALSE(w.status());

  // In bulk mode, activating a row adds it to the selection instead of opening it.
  ASSERT_TRUE(w.act(message(rows[0]))) << "a row joins the bulk selection";
  ASSERT_TRUE(w.act("mail.bulk:archive"));
  EXPECT_EQ(w.status(), "Archived 1 message");
  // Rows 1 to 3 join the selection. The archived row 0 is no longer counted, so the next status
  // reports 3 messages.
  for (std::size_t i = 1; i < 4; ++i) ASSERT_TRUE(w.act(message(rows[i])));
  ASSERT_TRUE(w.act("mail.bulk:read"));
  EXPECT_EQ(w.status(), "Marked 3 messages read");
  ASSERT_TRUE(w.act("mail.bulk:unread"));
  EXPECT_EQ(w.status(), "Marked 3 messages unread");
  ASSERT_TRUE(w.act("mail.bulk:delete"));
  EXPECT_EQ(w.status(), "Moved 3 messages to Trash");
  // Bulk delete moves messages into Trash; the row stays in the store with a new folder.
  EXPECT_EQ(w.read([&](const MailState& s) { return s.store().get(rows[3])->folder; }),
            FolderRole::Trash);

  ASSERT_TRUE(w.act("mail.bulk:select-all"));
  // Select-all takes exactly the rows the list currently shows.
  EXPECT_EQ(w.read([](const MailState& s) { return s.bulk_selection.size(); }), w.rows().size());
  ASSERT_TRUE(w.act("mail.bulk:toggle"));
  EXPECT_TRUE(w.read([](const MailState& s) { return !s.bulk_mode && s.bulk_selection.empty(); }));
}

TEST(PaneActions, PurgeAsksForConfirmationOnlyForTrashedMessages) {
  Window w;
  const base::Uuid first = w.rows().front();
  // The message is moved into Trash first, and the list is switched to Trash, so the purge acts on
  // a trashed row.
  w.write([&](MailState& s) { s.move_message(w.a.doc, first, FolderRole::Trash); });
  ASSERT_TRUE(w.act("mail.folder:0:trash"));
  ASSERT_TRUE(w.act("mail.bulk:toggle"));
  const std::vector<base::Uuid> trashed = w.rows();
  ASSERT_FALSE(trashed.empty());
  ASSERT_TRUE(w.act(message(trashed[0])));
  ASSERT_TRUE(w.act("mail.bulk:purge"));
  ASSERT_TRUE(w.a->purge_confirmation());
  // The confirmation counts the single selected message rather than purging straight away.
  EXPECT_EQ(w.a->purge_confirmation()->count, 1u);
}

TEST(PaneActions, RowsAreOpenedOnlyWhileTheListShowsThem) {
  Window w;
  const std::vector<base::Uuid> inbox = w.rows();
  ASSERT_GE(inbox.size(), 2u);
  // Picks any Sent message: it is loaded in the store but is not a row of the Inbox list.
  const base::Uuid elsewhere = *w.read([](const MailState& s) -> std::optional<base::Uuid> {
    for (const mail::MailMessage* m : s.store().messages_in_folder(FolderRole::Sent)) return m->id;
    return std::nullopt;
  });
  EXPECT_FALSE(w.act(message(elsewhere))) << "loaded, but in no visible row";
  EXPECT_FALSE(w.act(message(inbox[1]), Invocation::Focus)) << "activation only";

  // The row is marked unread first, so that opening it can be seen to mark it read.
  w.write([&](MailState& s) { s.set_read(w.a.doc, inbox[1], false); });
  ASSERT_TRUE(w.act(message(inbox[1])));
  EXPECT_TRUE(w.read(
      [&](const MailState& s) { return s.selected == inbox[1] && s.store().get(inbox[1])->read; }));

  // Moving a message into Drafts and showing that folder lets the next activation go to the
  // composer instead of the reader.
  w.write([&](MailState& s) { s.move_message(w.a.doc, inbox[0], FolderRole::Drafts); });
  ASSERT_TRUE(w.act("mail.folder:0:drafts"));
  const std::vector<base::Uuid> drafts = w.rows();
  ASSERT_FALSE(drafts.empty());
  EXPECT_FALSE(w.a->composer().is_open());
  ASSERT_TRUE(w.act(message(drafts[0])));
  EXPECT_TRUE(w.a->composer().is_open()) << "a Drafts message opens in the composer";
}

TEST(PaneActions, AccountsAndFoldersFollowTheSidebarsCollapsedState) {
  Window w;
  struct Case {
    const char* name;
    std::string address;
    Invocation kind;
    bool handled;
  };
  // Account 0 starts expanded, account 1 (the work account) collapsed.
  const Case cases[] = {
      {"expand an expanded account", "mail.account:0", Invocation::Expand, false},
      {"collapse an expanded account", "mail.account:0", Invocation::Collapse, true},
      {"collapse it again", "mail.account:0", Invocation::Collapse, false},
      {"a folder of a collapsed account", "mail.folder:0:junk", Invocation::Activate, false},
      {"expand it", "mail.account:0", Invocation::Expand, true},
      {"the folder once it shows", "mail.folder:0:junk", Invocation::Activate, true},
      {"a folder focused", "mail.folder:0:inbox", Invocation::Focus, false},
      {"an account past the list", "mail.account:2", Invocation::Activate, false},
      {"increment is never handled", "mail.account:0", Invocation::Increment, false},
      {"a folder of the collapsed work account", "mail.folder:1:inbox", Invocation::Activate,
       false},
  };
  // The cases run in order on one window, and each depends on the collapse state the earlier ones
  // left behind.
  for (const Case& c : cases) EXPECT_EQ(w.act(c.address, c.kind), c.handled) << c.name;
  // The only folder activation that succeeded was Junk, once account 0 had been expanded again.
  EXPECT_EQ(w.read([](const MailState& s) { return s.folder; }), FolderRole::Junk);
  // A SetValue invocation on an account address is refused.
  EXPECT_FALSE(w.a->perform_semantic_action({"mail.account:0", zelk_ui::SetValue{"x"}}, w.a.doc));

  // Activating the collapsed work account still switches to it, and the folder resets to Inbox.
  ASSERT_TRUE(w.act("mail.account:1"));
  EXPECT_TRUE(w.read([](const MailState& s) {
    return s.accounts().active_index == 1 && s.folder == FolderRole::Inbox;
  }));
}

TEST(PaneActions, ReaderButtonsActOnlyOnTheMessageTheReaderShows) {
  Window w;
  const std::vector<base::Uuid> rows = w.rows();
  const base::Uuid shown = *w.read([](const MailState& s) { return s.selected; });
  // Any listed row other than the one the reader shows.
  const base::Uuid other = rows[0] == shown ? rows[1] : rows[0];
  const std::string reader = "mail.reader:" + shown.to_string() + ":";
  EXPECT_FALSE(w.act("mail.reader:" + other.to_string() + ":reply")) << "not the one shown";
  EXPECT_FALSE(w.act(reader + "star", Invocation::Toggle)) << "activation only";

  const bool starred = w.read([&](const MailState& s) { return s.store().get(shown)->starred; });
  ASSERT_TRUE(w.act(reader + "star"));
  EXPECT_NE(w.read([&](const MailState& s) { return s.store().get(shown)->starred; }), starred);
  const bool read = w.read([&](const MailState& s) { return s.store().get(shown)->read; });
  ASSERT_TRUE(w.act(reader + "read"));
  EXPECT_NE(w.read([&](const MailState& s) { return s.store().get(shown)->read; }), read);

  ASSERT_TRUE(w.act(reader + "reply"));
  EXPECT_TRUE(w.a->composer().is_open());
  w.a->composer().close();

  ASSERT_TRUE(w.act(reader + "archive"));
  EXPECT_EQ(w.read([&](const MailState& s) { return s.store().get(shown)->folder; }),
            FolderRole::Archive);
  // Archiving moved the message out of the list, so the reader no longer shows it and its buttons
  // are refused.
  EXPECT_FALSE(w.act(reader + "delete")) << "the reader no longer shows it";
}

// What the list holds; a surface that keeps the keys must leave it alone.
struct ListView {
  std::optional<base::Uuid> selected;
  bool bulk = false;
  std::uint64_t revision = 0;
  bool overlay = false;
  bool operator==(const ListView&) const = default;
};
// The overlay flag lives on the app rather than in MailState, so it is read after the state
// snapshot.
ListView list_view(Window& w) {
  ListView v = w.read([](const MailState& s) {
    return ListView{s.selected, s.bulk_mode, s.store().revision(), false};
  });
  v.overlay = w.a->shortcut_overlay().open;
  return v;
}

TEST(ShortcutPrecedence, TheComposerAndTheSearchFieldKeepEveryShortcutKey) {
  const std::vector<std::pair<KeyEvent, Modifiers>> keys = {
      {{KeyState::Pressed, std::string("e")}, {}},
      {{KeyState::Pressed, std::string("x")}, {}},
      {{KeyState::Pressed, std::string("s")}, {}},
      {{KeyState::Pressed, std::string("u")}, {}},
      {{KeyState::Pressed, std::string("p")}, {}},
      {{KeyState::Pressed, std::string("?")}, {.shift = true}},
      {{KeyState::Pressed, NamedKey::Delete}, {}},
      {{KeyState::Pressed, NamedKey::Enter}, {}},
  };
  {
    Window w;
    // The "c" key opens the composer, which then receives every key in the list below.
    ASSERT_TRUE(w.key({KeyState::Pressed, std::string("c")}));
    ASSERT_TRUE(w.a->composer().is_open());
    const ListView before = list_view(w);
    for (const auto& [key, mods] : keys) {
      EXPECT_TRUE(w.key(key, mods)) << "composer: " << zelk_ui::describe(key);
    }
    // Selection, bulk mode, store revision and overlay must all be exactly as before the keys.
    EXPECT_EQ(list_view(w), before) << "composer";
    EXPECT_TRUE(w.a->composer().is_open());
  }
  {
    Window w;
    // The "/" key only requests search focus; the field takes it on the next frame.
    ASSERT_TRUE(w.key({KeyState::Pressed, std::string("/")}));
    w.a.frame();  // the list takes the request at the next frame
    ASSERT_TRUE(w.read([](const MailState& s) { return s.search_focused; }));
    const ListView before = list_view(w);
    // Each key's handled flag is ignored here; only the effects on the list and the query are
    // checked.
    for (const auto& [key, mods] : keys) w.key(key, mods);
    // Typing filters the list and so moves the selection; nothing else may change.
    const ListView after = list_view(w);
    EXPECT_EQ(after.bulk, before.bulk);
    EXPECT_EQ(after.revision, before.revision) << "nothing archived, starred or marked";
    EXPECT_FALSE(after.overlay);
    // The six printable keys, in order, spell "exsup?". Delete and Enter may leave the query
    // changed or unchanged, hence starts_with.
    EXPECT_TRUE(w.read([](const MailState& s) { return s.search_query.starts_with("exsup?"); }))
        << "the letters went into the search field";
  }
}

TEST(ShortcutPrecedence, AnOpenMenuAndAFocusedSetupFieldTakeTheLettersThemselves) {
  {
    Window w;
    const std::vector<base::Uuid> rows = w.rows();
    ASSERT_GE(rows.size(), 3u);
    ASSERT_TRUE(w.act("mail.bulk:toggle"));
    ASSERT_TRUE(w.act(message(rows[0])));
    ASSERT_TRUE(w.act(message(rows[1])));
    w.write([&](MailState& s) {
      // Opens the context menu for a third row, one outside the two-row bulk selection.
      s.push_request({mail::AppRequest::OpenContextMenu{rows[2], 700, 200}});
    });
    // Requests are queued in state and acted on only when the app applies them.
    w.a->apply_queued_operations();
    ASSERT_TRUE(w.a->context_menu());
    // The menu takes "e" for its own row: rows[2] is archived, while the bulk selection stays in
    // the Inbox with both rows still selected.
    EXPECT_TRUE(w.key({KeyState::Pressed, std::string("e")}));
    EXPECT_NE(w.status(), "Archived 2 messages") << "the bulk selection is not the menu's";
    EXPECT_TRUE(w.read([&](const MailState& s) {
      return s.store().get(rows[2])->folder == FolderRole::Archive &&
             s.store().get(rows[0])->folder == FolderRole::Inbox && s.bulk_selection.size() == 2;
    }));
  }
  {
    Window w;
    w.a->open_setup(std::nullopt);
    // The field is emptied first, so that after the key it holds exactly "x".
    w.a->setup().set_field_text(0, "");
    ASSERT_TRUE(w.act("mail.setup:field:0"));
    const ListView before = list_view(w);
    EXPECT_TRUE(w.key({KeyState::Pressed, std::string("x")}));
    EXPECT_EQ(w.a->setup().field_text(0), "x");
    EXPECT_EQ(list_view(w), before) << "x went into the field, not to bulk mode";
  }
}

// Walks the tree recursively. A node without bounds passes, and every coordinate of a node with
// bounds must be finite.
bool all_bounds_finite(const zelk_ui::AccessNode& node) {
  if (const auto& b = node.bounds()) {
    for (const double v : {b->x0, b->y0, b->x1, b->y1}) {
      if (!std::isfinite(v)) return false;
    }
  }
  return std::ranges::all_of(node.children(), all_bounds_finite);
}

TEST(Routing, AnUnusableScaleCountsAsOneForEveryPointerEvent) {
  // Zero, negative, NaN and infinite scales are each tried on a fresh window.
  for (const double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    Window w;
    bool handled = false;
    w.a->handle_event(zelk_ui::PointerMove{{430, 300}}, {}, w.a.doc, handled, scale);
    // The pointer lands on the unscaled 430,300, so the bad scale was treated as 1.
    EXPECT_EQ(w.read([](const MailState& s) { return s.pointer; }), (zelk_ui::Point{430, 300}))
        << scale;
    // A wheel in pixels over the list still leaves the window describable and finite.
    w.a->handle_event(zelk_ui::Scroll{zelk_ui::PixelDelta{0, -120}}, {}, w.a.doc, handled, scale);
    w.lay_out();
    w.paint();
    EXPECT_TRUE(all_bounds_finite(*w.a->accessibility())) << scale;
  }
}

}  // namespace
