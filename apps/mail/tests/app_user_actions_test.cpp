// One user action taken through each way into the window (a click on a pane's control, its
// shortcut key, its semantic address) must leave the window in one and the same state; only the
// bulk toolbar's click names the button in its status line.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pane/pane.hpp"
#include "sample/sample_mailbox.hpp"
#include "sample_window_fixture.hpp"

namespace {

using mail::BulkAction;
using mail::FolderRole;
using mail::MailState;
using zelk_ui::KeyEvent;
using zelk_ui::KeyState;
using zelk_ui::NamedKey;
namespace target = mail::pane::target;

// The three ways into the window that the tests drive one after another; a case with no shortcut
// key skips Key.
enum class Channel { Click, Key, Address };

// Gives the label for SCOPED_TRACE, so a failing comparison shows which channel's state differed.
const char* channel_name(Channel c) {
  switch (c) {
    case Channel::Click:
      return "click";
    case Channel::Key:
      return "key";
    case Channel::Address:
      return "address";
  }
  // Reached only when c holds a value outside the three enumerators, since the switch returns for
  // each named one.
  return "";
}

struct Window : app_fixture::SampleWindow {
  // Feeds one event to the app at scale 1.0 and reports the flag the handler sets when it takes
  // the event.
  bool send(const zelk_ui::Event& event, zelk_ui::Modifiers mods = {}) {
    bool handled = false;
    a->handle_event(event, mods, a.doc, handled, 1.0);
    return handled;
  }
  // A primary click in the middle of the first control of `pane` whose target is T and matches
  // `pred`, routed through the window as the toolkit routes it.
  template <class T>
  bool click(zelk_ui::Widget& pane, auto pred) {
    // Hits are scanned in order and the first match wins; the dynamic_cast to a reference throws
    // std::bad_cast if `pane` is not a Pane.
    std::optional<zelk_ui::Rect> rect;
    for (const mail::pane::PaneHit& hit : dynamic_cast<mail::pane::Pane&>(pane).hits()) {
      if (const auto* t = std::get_if<T>(&hit.target); t != nullptr && pred(*t)) {
        rect = hit.rect;
        break;
      }
    }
    // With no matching control it records a non-fatal failure and returns false, so the caller's
    // EXPECT_TRUE fails as well.
    if (!rect) {
      ADD_FAILURE() << "no such control";
      return false;
    }
    // The pointer moves onto the control first, so the press lands on it. Only the press's handled
    // flag is returned; the release completes the click and its flag is ignored.
    send(zelk_ui::PointerMove{rect->center()});
    const bool handled = send(
        zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Pressed});
    send(zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary,
                                zelk_ui::ButtonState::Released});
    return handled;
  }
  zelk_ui::Widget& list() { return a->shell().list(); }
  zelk_ui::Widget& sidebar() { return *a->shell().sidebar(); }
  bool key(KeyEvent key, zelk_ui::Modifiers mods = {}) { return send(key, mods); }
  // Activates the address directly, with no pointer or key event in between.
  bool act(const std::string& address) {
    return a->perform_semantic_action({address, zelk_ui::Invocation::Activate}, a.doc);
  }
};

// What an action leaves that the user sees or that the server will be told, as text. Messages
// are named by their place in the store: every window builds its sample with ids of its own.
struct Outcome {
  // Account, folder and selection are kept as fields beside the text so that a test can check them
  // by value.
  std::size_t account = 0;
  FolderRole folder = FolderRole::Inbox;
  std::optional<base::Uuid> selected;
  std::string text;
};

// Drains queued work and runs one frame before reading, so every channel is compared after the
// same steps.
Outcome outcome(Window& w) {
  // What the action queued is carried out: the "u" key leaves its flag commands for the next
  // event's drain, every other channel drains at once.
  w.a->apply_queued_operations();
  w.a.frame();
  Outcome o = w.a->state().read([](const MailState& s) {
    const std::vector<base::Uuid>& order = s.store().order();
    // Turns an id into its index in store order: "none" for no id, "gone" for an id the store no
    // longer holds. For example, a selection on the third stored message reads "2".
    const auto place = [&](const std::optional<base::Uuid>& id) -> std::string {
      if (!id) return "none";
      const auto it = std::ranges::find(order, *id);
      return it == order.end() ? "gone" : std::to_string(it - order.begin());
    };
    std::string text =
        fmt::format("account {} folder {} selected {} previewing {}\n", s.accounts().active_index,
                    mail::folder_key(s.folder), place(s.selected), place(s.previewing));
    text += fmt::format("bulk {} [", s.bulk_mode);
    for (const base::Uuid& id : s.bulk_selection) text += place(id) + " ";
    text += "]\n";
    // One line per stored message with its folder and read flag, so a move or a read change to any
    // message shows in the comparison.
    for (std::size_t i = 0; i < order.size(); ++i) {
      const mail::MailMessage* m = s.store().get(order[i]);
      text +=
          fmt::format("{}: {} {}\n", i, mail::folder_key(m->folder), m->read ? "read" : "unread");
    }
    text += fmt::format("search '{}' focused {} requested {}\nrequests left {}\n", s.search_query,
                        s.search_focused, s.search_focus_requested, s.requests.size());
    return Outcome{s.accounts().active_index, s.folder, s.selected, std::move(text)};
  });
  // Adds the window state held outside MailState: detail pane, composer and purge confirmation.
  o.text += fmt::format("detail {} composer {} purge asked {}\n", w.a->shell().shows_detail(),
                        w.a->composer().is_open(), w.a->purge_confirmation().has_value());
  return o;
}

std::optional<std::string> status(Window& w) {
  return w.a.status();
}

// `key` is empty where the action has no shortcut, so MarkRead runs only by click and by address.
// `click_status` is the line a toolbar click shows, and `done_status` the one the key and the
// address show.
struct BulkCase {
  BulkAction action;
  std::optional<KeyEvent> key;
  std::string address;
  std::string click_status;
  std::string done_status;
};

TEST(UserActions, ABulkActionEndsAlikeByClickKeyAndAddressAndOnlyTheClickNamesTheButton) {
  const std::vector<BulkCase> cases = {
      {BulkAction::Archive, KeyEvent{KeyState::Pressed, std::string("e")}, "mail.bulk:archive",
       "Archive 2 messages", "Archived 2 messages"},
      {BulkAction::Trash, KeyEvent{KeyState::Pressed, NamedKey::Delete}, "mail.bulk:delete",
       "Move to Trash 2 messages", "Moved 2 messages to Trash"},
      {BulkAction::MarkRead, std::nullopt, "mail.bulk:read", "Mark read 2 messages",
       "Marked 2 messages read"},
      {BulkAction::MarkUnread, KeyEvent{KeyState::Pressed, std::string("u")}, "mail.bulk:unread",
       "Mark unread 2 messages", "Marked 2 messages unread"},
  };
  for (const BulkCase& c : cases) {
    std::optional<Outcome> first;
    // The first channel's outcome becomes the reference; each later channel must produce the same
    // text.
    for (const Channel channel : {Channel::Click, Channel::Key, Channel::Address}) {
      if (channel == Channel::Key && !c.key) continue;
      SCOPED_TRACE(c.address + " by " + channel_name(channel));
      // A fresh window for each channel, so every run starts from the same sample.
      Window w;
      // The first two rows: one read and one unread, so that both read verbs change one.
      const std::vector<base::Uuid> rows = w.rows();
      ASSERT_GE(rows.size(), 2u);
      // Bulk mode on with exactly two rows selected, which is where "2 messages" in every expected
      // status comes from.
      w.write([&](MailState& s) {
        s.toggle_bulk_mode();
        s.toggle_bulk_selection(rows[0]);
        s.toggle_bulk_selection(rows[1]);
      });
      // Layout comes before the click, since the click looks for the control among the list pane's
      // hits.
      w.lay_out();
      switch (channel) {
        case Channel::Click:
          EXPECT_TRUE(w.click<target::Bulk>(
              w.list(), [&](const target::Bulk& b) { return b.action == c.action; }));
          EXPECT_EQ(status(w), c.click_status);
          break;
        case Channel::Key:
          EXPECT_TRUE(w.key(*c.key));
          EXPECT_EQ(status(w), c.done_status);
          break;
        case Channel::Address:
          EXPECT_TRUE(w.act(c.address));
          EXPECT_EQ(status(w), c.done_status);
          break;
      }
      const Outcome after = outcome(w);
      if (!first) {
        first = after;
      } else {
        EXPECT_EQ(after.text, first->text);
      }
    }
  }
}

TEST(UserActions, OpeningAFolderEndsAlikeByClickAndAddress) {
  struct Case {
    const char* address;
    std::size_t account;
    std::optional<FolderRole> folder;  // none: the account row itself, which opens its Inbox
  };
  const std::vector<Case> cases = {
      {"mail.folder:0:sent", 0, FolderRole::Sent},
      {"mail.folder:0:archive", 0, FolderRole::Archive},
      {"mail.account:1", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Outcome> first;
    for (const Channel channel : {Channel::Click, Channel::Address}) {
      SCOPED_TRACE(std::string(c.address) + " by " + channel_name(channel));
      Window w;
      // A search query is set first so that the test can check that opening a folder clears it.
      w.write([](MailState& s) { s.search_query = "report"; });
      w.lay_out();
      // The click variant is picked by the case: a folder role means a folder row, none means the
      // account row.
      if (channel == Channel::Address) {
        EXPECT_TRUE(w.act(c.address));
      } else if (c.folder) {
        EXPECT_TRUE(w.click<target::OpenFolder>(w.sidebar(), [&](const target::OpenFolder& f) {
          return f.account == c.account && f.role == *c.folder;
        }));
      } else {
        EXPECT_TRUE(w.click<target::OpenAccount>(
            w.sidebar(), [&](const target::OpenAccount& o) { return o.account == c.account; }));
      }
      const Outcome after = outcome(w);
      EXPECT_EQ(after.account, c.account);
      // An account row opens its Inbox, so a missing role is compared as Inbox.
      EXPECT_EQ(after.folder, c.folder.value_or(FolderRole::Inbox));
      EXPECT_EQ(w.read([](const MailState& s) { return s.search_query; }), "");
      if (!first) {
        first = after;
      } else {
        EXPECT_EQ(after.text, first->text);
      }
    }
  }
}

TEST(UserActions, ActivatingARowEndsAlikeByClickAndAddress) {
  struct Case {
    const char* name;
    bool bulk_mode;
    bool draft;
  };
  const std::vector<Case> cases = {
      {"a message opens in the reader", false, false},
      {"a draft goes back to the composer", false, true},
      {"in bulk mode the row joins the selection", true, false},
  };
  for (const Case& c : cases) {
    std::optional<Outcome> first;
    for (const Channel channel : {Channel::Click, Channel::Address}) {
      SCOPED_TRACE(std::string(c.name) + " by " + channel_name(channel));
      Window w;
      // The second row is unread, so that opening it visibly marks it read.
      base::Uuid id = w.rows().at(1);
      // The draft case moves the unread row into Drafts and opens that folder, then takes the
      // first row listed after the switch as its target.
      if (c.draft) {
        w.write([&](MailState& s) {
          s.move_message(w.a.doc, id, FolderRole::Drafts);
          s.select_folder(FolderRole::Drafts);
        });
        id = w.rows().at(0);
      }
      if (c.bulk_mode) w.write([](MailState& s) { s.toggle_bulk_mode(); });
      w.lay_out();
      if (channel == Channel::Click) {
        EXPECT_TRUE(w.click<target::OpenMessage>(
            w.list(), [&](const target::OpenMessage& o) { return o.id == id; }));
      } else {
        // The row's address is "mail.message:" followed by the message id as a string.
        EXPECT_TRUE(w.act("mail.message:" + id.to_string()));
      }
      const Outcome after = outcome(w);
      // The composer opens only for a draft. In bulk mode the row is the whole selection;
      // otherwise the selection stays empty.
      EXPECT_EQ(w.a->composer().is_open(), c.draft);
      EXPECT_EQ(w.read([](const MailState& s) { return s.bulk_selection; }),
                c.bulk_mode ? std::vector{id} : std::vector<base::Uuid>{});
      // Only a plain message must become the selection and show the detail pane.
      if (!c.bulk_mode && !c.draft) {
        EXPECT_EQ(after.selected, id);
        EXPECT_TRUE(w.a->shell().shows_detail());
      }
      if (!first) {
        first = after;
      } else {
        EXPECT_EQ(after.text, first->text);
      }
    }
  }
}

TEST(UserActions, LeavingBulkModeByEscapeToggleOrAddressLeavesTheSameFields) {
  std::optional<Outcome> first;
  for (const Channel channel : {Channel::Click, Channel::Key, Channel::Address}) {
    SCOPED_TRACE(channel_name(channel));
    Window w;
    const std::vector<base::Uuid> rows = w.rows();
    w.write([&](MailState& s) {
      s.toggle_bulk_mode();
      // Two non-adjacent rows are selected, so leaving bulk mode has a selection to clear.
      s.toggle_bulk_selection(rows[0]);
      s.toggle_bulk_selection(rows[2]);
    });
    w.lay_out();
    switch (channel) {
      case Channel::Click:
        EXPECT_TRUE(
            w.click<target::ToggleBulk>(w.list(), [](const target::ToggleBulk&) { return true; }));
        break;
      case Channel::Key:
        EXPECT_TRUE(w.key(KeyEvent{KeyState::Pressed, NamedKey::Escape}));
        break;
      case Channel::Address:
        EXPECT_TRUE(w.act("mail.bulk:toggle"));
        break;
    }
    const Outcome after = outcome(w);
    // Leaving bulk mode must clear the selection as well, whichever channel did it.
    EXPECT_TRUE(
        w.read([](const MailState& s) { return !s.bulk_mode && s.bulk_selection.empty(); }));
    if (!first) {
      first = after;
    } else {
      EXPECT_EQ(after.text, first->text);
    }
  }
}

}  // namespace
