// Clicks, swipes, secondary clicks, search typing, scrolling and the reader's buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pane_fixture.hpp"
#include "records/folder_role.hpp"
#include "state_fixture.hpp"

namespace {

using namespace pane_fixture;
namespace target = mail::pane::target;
using mail::AppRequest;
using mail::FolderRole;
using mail::MailState;

// Counts the queued requests whose variant holds alternative T.
template <class T>
std::size_t count_requests(const MailState& s) {
  return static_cast<std::size_t>(std::ranges::count_if(
      s.requests, [](const AppRequest& r) { return std::holds_alternative<T>(r.value); }));
}

// Only valid for states with at least one visible row, since front() on an empty vector is
// undefined.
base::Uuid first_row(Panes& p) {
  return p.read([](const MailState& s) { return s.visible_rows().front().id; });
}

TEST(PaneInput, ClickOnARowOpensItAndMarksItRead) {
  Panes p;
  const auto rows = p.read([](const MailState& s) { return s.visible_rows(); });
  // The second row is the unread build report.
  const base::Uuid id = rows[1].id;
  ASSERT_FALSE(p.read([&](const MailState& s) { return s.store().get(id)->read; }));
  const Rect r = *p.rect_of<target::OpenMessage>(p.list, [&](auto& t) { return t.id == id; });
  // Clicking 100 px in and 10 px down stays clear of the star control further right in the row.
  EXPECT_TRUE(p.click(p.list, {r.x0 + 100, r.y0 + 10}));
  p.read([&](const MailState& s) {
    EXPECT_EQ(s.selected, id);
    EXPECT_TRUE(s.store().get(id)->read);
    EXPECT_EQ(count_requests<AppRequest::ShowDetail>(s), 1u);
  });
}

// dx is the horizontal move after the press. release_handled says whether the pane consumed the
// release.
struct SwipeCase {
  const char* name;
  double dx;
  std::optional<FolderRole> folder_after;  // none: unchanged (still Inbox)
  bool release_handled;
};

TEST(PaneInput, SwipesArchiveOrDeleteOnlyPastTheThreshold) {
  // The cases sit on both sides of the 72 px threshold and the 6 px slop. -71.9 starts a drag
  // (more than 6) but moves nothing; -6 is not more than 6, so there is no drag and the release
  // goes unhandled.
  const std::vector<SwipeCase> cases = {
      {"left 72 archives", -72, FolderRole::Archive, true},
      {"left 71.9 does nothing but is consumed", -71.9, std::nullopt, true},
      {"right 72 deletes", 72, FolderRole::Trash, true},
      {"a 6 px move is no drag", -6, std::nullopt, false},
  };
  for (const SwipeCase& c : cases) {
    // Fresh panes for each case, so an earlier swipe that moved a message cannot change which row
    // is second.
    Panes p;
    const base::Uuid id = p.read([](const MailState& s) { return s.visible_rows()[1].id; });
    const Rect r = *p.rect_of<target::OpenMessage>(p.list, [&](auto& t) { return t.id == id; });
    const Point start{r.x0 + 150, r.y0 + 10};
    p.press(p.list, start);
    p.move(p.list, {start.x + c.dx, start.y});
    // A drag exists exactly when |dx| > 6, so a move of exactly 6 px still counts as a click.
    EXPECT_EQ(p.list.drag().has_value(), std::abs(c.dx) > 6) << c.name;
    EXPECT_EQ(p.release(p.list), c.release_handled) << c.name;
    // The release ends the drag in every case, whether or not it acted.
    EXPECT_FALSE(p.list.drag()) << c.name;
    const FolderRole folder = p.read([&](const MailState& s) { return s.store().get(id)->folder; });
    EXPECT_EQ(folder, c.folder_after.value_or(FolderRole::Inbox)) << c.name;
  }
}

// Once 6.1 px left has started the drag, returning to 2 px left keeps it, and dx follows the
// pointer: 150 - 2 against 150 gives -2.
TEST(PaneInput, ADragFollowsThePointerBackWithinTheSlop) {
  Panes p;
  const Rect r = *p.rect_of<target::OpenMessage>(p.list);
  p.press(p.list, {r.x0 + 150, r.y0 + 10});
  p.move(p.list, {r.x0 + 150 - 6.1, r.y0 + 10});
  ASSERT_TRUE(p.list.drag());
  p.move(p.list, {r.x0 + 150 - 2, r.y0 + 10});
  ASSERT_TRUE(p.list.drag());
  EXPECT_EQ(p.list.drag()->dx, -2);
}

TEST(PaneInput, SecondaryClickAsksForTheContextMenuOnRowsOnly) {
  Panes p;
  const Rect r = *p.rect_of<target::OpenMessage>(p.list);
  // (270, 30) is in the list's header above the first row at y 56, so the secondary press there
  // goes unhandled.
  EXPECT_FALSE(p.press(p.list, {270, 30}, zelk_ui::PointerButtonKind::Other));
  p.write([](MailState& s) { s.bulk_mode = true; });
  // r was taken before bulk mode pushed the rows down 140, so r.y0 + 160 = 216 falls inside the
  // first row's new span 196–275. The menu opens at the pointer.
  EXPECT_TRUE(p.press(p.list, {r.x0 + 100, r.y0 + 150 + 10}, zelk_ui::PointerButtonKind::Other));
  p.read([&](const MailState& s) {
    ASSERT_EQ(count_requests<AppRequest::OpenContextMenu>(s), 1u);
    const auto& menu = std::get<AppRequest::OpenContextMenu>(s.requests.back().value);
    EXPECT_EQ(menu.x, r.x0 + 100);
    EXPECT_EQ(menu.y, r.y0 + 160);
  });
}

TEST(PaneInput, TypingInTheFocusedSearchFieldSearchesAndEscapeLeavesIt) {
  Panes p;
  p.paint(p.list);
  // Without focus the field ignores keys, so the press reports unhandled.
  EXPECT_FALSE(p.type(p.list, "s")) << "keys pass by an unfocused field";
  EXPECT_TRUE(p.click(p.list, centre(p.rect_of<target::SearchField>(p.list))));
  EXPECT_TRUE(p.read([](const MailState& s) { return s.search_focused; }));
  EXPECT_TRUE(p.type(p.list, "spatial"));
  p.read([](const MailState& s) {
    EXPECT_EQ(s.search_query, "spatial");
    const auto rows = s.visible_rows();
    // In the sample mailbox the query "spatial" leaves five rows, and typing moves the selection
    // to the first of them.
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(s.selected, rows.front().id);
  });
  // The first Escape only leaves the field and keeps the query, which is why a second one is not
  // handled.
  EXPECT_TRUE(p.key(p.list, zelk_ui::NamedKey::Escape));
  p.read([](const MailState& s) {
    EXPECT_FALSE(s.search_focused);
    EXPECT_EQ(s.search_query, "spatial");
  });
  EXPECT_FALSE(p.key(p.list, zelk_ui::NamedKey::Escape)) << "the second Escape is the window's";

  p.click(p.list, centre(p.rect_of<target::SearchField>(p.list)));
  p.type(p.list, "zzzz");
  // A query matching nothing leaves no row to select, so the selection is cleared.
  EXPECT_FALSE(p.read([](const MailState& s) { return s.selected.has_value(); }))
      << "no hit clears the selection";
  // Hits are rebuilt at layout, and the ClearSearch button exists only while there is a query, so
  // the layout must run before looking for it.
  p.list.layout_controls();
  EXPECT_TRUE(p.click(p.list, centre(p.rect_of<target::ClearSearch>(p.list))));
  p.read([](const MailState& s) {
    EXPECT_TRUE(s.search_query.empty());
    EXPECT_FALSE(s.search_focused);
  });
}

// The search field is a text field like any other under the pointer: a click puts the caret where
// it lands and a drag selects what it passes over, so typing edits there.
TEST(PaneInput, AClickInTheSearchFieldPlacesTheCaretAndADragSelects) {
  Panes p;
  p.paint(p.list);
  const Rect field = *p.rect_of<target::SearchField>(p.list);
  ASSERT_TRUE(p.click(p.list, field.center()));
  ASSERT_TRUE(p.type(p.list, "plan"));
  p.paint(p.list);  // the field measures its text when it paints
  const Point text_start{field.x0 + 31, field.center().y};

  // A click at the start of the text puts the caret before "plan", so the typed "x" gives "xplan".
  EXPECT_TRUE(p.click(p.list, text_start));
  p.type(p.list, "x");
  EXPECT_EQ(p.read([](const MailState& s) { return s.search_query; }), "xplan");

  p.paint(p.list);
  p.press(p.list, text_start);
  // Dragging from the text start to near the field's right end covers all of "xplan", so typing
  // "y" replaces the whole selection.
  p.move(p.list, {field.x1 - 27, text_start.y});
  p.release(p.list);
  p.type(p.list, "y");
  EXPECT_EQ(p.read([](const MailState& s) { return s.search_query; }), "y");
}

TEST(PaneInput, RefreshSaysSyncingOnlyWhenACommandWasQueued) {
  // With an empty account address, Refresh is still handled but sets no status and queues nothing.
  Panes without(state_fixture::state_of({}, ""));
  EXPECT_TRUE(without.click(without.list, centre(without.rect_of<target::Refresh>(without.list))));
  without.read([](const MailState& s) {
    EXPECT_FALSE(s.status.has_value());
    EXPECT_TRUE(s.requests.empty());
  });

  Panes with(state_fixture::state_of({}, "me@example.test"));
  with.click(with.list, centre(with.rect_of<target::Refresh>(with.list)));
  with.read([](const MailState& s) {
    EXPECT_EQ(s.status, "Syncing Inbox…");
    // With an address, one Refresh command is queued and the status says so.
    EXPECT_EQ(state_fixture::engine_kinds(s), (std::vector{mail::CommandKind::Refresh}));
  });
}

TEST(PaneInput, BulkModeRowClicksToggleMembershipAndPurgeAsksFirst) {
  Panes p;
  p.click(p.list, centre(p.rect_of<target::ToggleBulk>(p.list)));
  ASSERT_TRUE(p.read([](const MailState& s) { return s.bulk_mode; }));
  const base::Uuid id = first_row(p);
  const Rect r = *p.rect_of<target::OpenMessage>(p.list);
  // In bulk mode a 90 px move left (from +100 to +10) would otherwise be a swipe. Here it starts
  // no drag, and the release toggles the row into the selection.
  p.press(p.list, {r.x0 + 100, r.y0 + 10});
  p.move(p.list, {r.x0 + 10, r.y0 + 10});
  EXPECT_FALSE(p.list.drag()) << "no swipe in bulk mode";
  p.release(p.list);
  EXPECT_EQ(p.read([](const MailState& s) { return s.bulk_selection; }), std::vector{id});

  // Once the only selected message is in Trash, the layout offers Purge. The click on it only
  // queues a request to confirm.
  p.write([&](MailState& s) { s.store().set_folder(id, FolderRole::Trash); });
  p.list.layout_controls();
  const auto purge = [](const target::Bulk& b) { return b.action == mail::BulkAction::Purge; };
  EXPECT_TRUE(p.click(p.list, centre(p.rect_of<target::Bulk>(p.list, purge))));
  EXPECT_EQ(p.read([](const MailState& s) { return count_requests<AppRequest::ConfirmPurge>(s); }),
            1u);

  const auto archive = [](const target::Bulk& b) {
    return b.action == mail::BulkAction::MarkUnread;
  };
  p.click(p.list, centre(p.rect_of<target::Bulk>(p.list, archive)));
  // The status names the action and the count of selected messages.
  EXPECT_EQ(p.read([](const MailState& s) { return s.status; }), "Mark unread 1 message");
}

TEST(PaneInput, SidebarFolderPressSelectsEvenForAVanishedAccount) {
  Panes p;
  const auto sent = [](const target::OpenFolder& f) { return f.role == FolderRole::Sent; };
  // Choosing a folder also asks the window to close its drawer.
  EXPECT_TRUE(p.click(p.sidebar, centre(p.rect_of<target::OpenFolder>(p.sidebar, sent))));
  p.read([](const MailState& s) {
    EXPECT_EQ(s.folder, FolderRole::Sent);
    EXPECT_EQ(count_requests<AppRequest::CloseDrawer>(s), 1u);
  });
  EXPECT_TRUE(p.click(p.sidebar, centre(p.rect_of<target::Compose>(p.sidebar))));
  EXPECT_TRUE(p.click(p.sidebar, centre(p.rect_of<target::AddAccount>(p.sidebar))));
  p.read([](const MailState& s) {
    EXPECT_EQ(count_requests<AppRequest::ComposeNew>(s), 1u);
    // AddAccount is clicked last, so the final request is OpenSetup, and it carries no account.
    const auto& setup = std::get<AppRequest::OpenSetup>(s.requests.back().value);
    EXPECT_FALSE(setup.account.has_value());
  });
  // (130, 790) is sidebar space below every control, so the click finds no target.
  EXPECT_FALSE(p.click(p.sidebar, {130, 790})) << "empty sidebar space";
}

TEST(PaneInput, ReaderButtonsActOnTheSelectedMessage) {
  Panes p;
  const base::Uuid id = *p.read([](const MailState& s) { return s.selected; });
  // The paint at the start fills the reader's attachment hits used below.
  p.paint(p.reader);
  EXPECT_TRUE(p.click(p.reader, centre(p.rect_of<target::ReaderStar>(p.reader))));
  EXPECT_TRUE(p.read([&](const MailState& s) { return s.store().get(id)->starred; }));
  EXPECT_TRUE(p.click(p.reader, centre(p.rect_of<target::Reply>(p.reader))));
  EXPECT_EQ(p.read([](const MailState& s) { return count_requests<AppRequest::Reply>(s); }), 1u);
  // The newest message carries a PDF chip: a click asks to save it.
  ASSERT_FALSE(p.reader.attachment_hits().empty());
  EXPECT_TRUE(p.click(p.reader, p.reader.attachment_hits().front().rect.center()));
  p.read([&](const MailState& s) {
    const auto& save = std::get<AppRequest::SaveAttachment>(s.requests.back().value);
    // The save request names the selected message and its first attachment.
    EXPECT_EQ(save.id, id);
    EXPECT_EQ(save.index, 0u);
  });
  EXPECT_TRUE(p.click(p.reader, centre(p.rect_of<target::Archive>(p.reader))));
  EXPECT_EQ(p.read([&](const MailState& s) { return s.store().get(id)->folder; }),
            FolderRole::Archive);
}

TEST(PaneScroll, TheWheelReachesTheLastOfFiveHundredRowsAndClicksThere) {
  // 500 rows of 79 px under a 56 px header: 800 - 56 = 744 px shown, so the maximum scroll is
  // 39,500 - 744 = 38,756.
  Panes p(state_fixture::one_message_conversations(500));
  p.paint(p.list);
  const double row_h = 79;
  const double visible = 800 - 56;
  EXPECT_EQ(p.list.max_list_scroll(), 500 * row_h - visible);
  // Far past the end: clamped.
  for (int i = 0; i < 400; ++i) p.wheel(p.list, {400, 400}, -3);
  EXPECT_EQ(p.list.list_scroll(), p.list.max_list_scroll());
  p.paint(p.list);
  const auto rows = p.read([](const MailState& s) { return s.visible_rows(); });
  const Rect last =
      *p.rect_of<target::OpenMessage>(p.list, [&](auto& t) { return t.id == rows.back().id; });
  // At the maximum scroll the last row's bottom meets the pane's bottom at 800.
  EXPECT_EQ(last.y1, 800);
  // Only the rows that show have hits.
  std::size_t hit_rows = 0;
  for (const auto& hit : p.list.hits())
    hit_rows += std::holds_alternative<target::OpenMessage>(hit.target);
  // 744 / 79 is about 9.4 rows, so even with a partly shown row at each edge no more than 11 rows
  // get hits.
  EXPECT_LE(hit_rows, 11u);
  // y 790 lies inside the last row (721–800), so the click selects it.
  p.click(p.list, {400, 790});
  EXPECT_EQ(p.read([](const MailState& s) { return s.selected; }), rows.back().id);
  // And back up, clamped at the top.
  for (int i = 0; i < 400; ++i) p.wheel(p.list, {400, 400}, 3);
  EXPECT_EQ(p.list.list_scroll(), 0);
  // The painted row under the pointer is the one a click opens.
  const auto scene = p.paint(p.list);
  EXPECT_NE(scene.find_text("Sender 499"), nullptr);
  EXPECT_EQ(scene.find_text("Sender 480"), nullptr);
}

TEST(PaneScroll, ASelectionMovedByKeysIsScrolledIntoView) {
  Panes p(state_fixture::one_message_conversations(500));
  p.paint(p.list);
  p.write([](MailState& s) {
    s.select_first_thread();
    // Moving 40 rows down goes far past the ten or so rows in view, so the list has to scroll to
    // show the selection.
    s.move_selection(40);
  });
  p.paint(p.list);
  const auto selected = *p.read([](const MailState& s) { return s.selected; });
  const auto r = p.rect_of<target::OpenMessage>(p.list, [&](auto& t) { return t.id == selected; });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->y1, 800) << "scrolled just far enough";
  // Another folder starts at the top.
  p.write([](MailState& s) { s.select_folder(FolderRole::Sent); });
  p.paint(p.list);
  // select_folder resets the list to the top.
  EXPECT_EQ(p.list.list_scroll(), 0);
}

TEST(PaneScroll, TheReaderScrollsALongBodyToItsLastLine) {
  mail::MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("Long", "long@example.test");
  m.subject = "Two thousand lines";
  for (int i = 1; i <= 2000; ++i) m.text_body += "Line " + std::to_string(i) + "\n";
  m.read = true;
  mail::AccountList accounts = state_fixture::accounts_for("me@example.test");
  mail::MailStore store{mail::current_account_config(accounts)};
  store.upsert(m);
  MailState s(std::move(accounts), std::move(store), nullptr);
  s.selected = m.id;
  Panes p(std::move(s));
  auto scene = p.paint(p.reader);
  EXPECT_NE(scene.find_text("Line 1"), nullptr);
  EXPECT_EQ(scene.find_text("Line 2000"), nullptr);
  EXPECT_GT(p.reader.max_reader_scroll(), 2000 * 18);
  // The pointer is placed over the reader (x 660–1280) before the keys, and End and Home are then
  // handled there.
  p.write([](MailState& st) { st.pointer = {900, 400}; });
  EXPECT_TRUE(p.key(p.reader, zelk_ui::NamedKey::End));
  scene = p.paint(p.reader);
  EXPECT_NE(scene.find_text("Line 2000"), nullptr);
  EXPECT_EQ(scene.find_text("Line 1"), nullptr);
  EXPECT_TRUE(p.key(p.reader, zelk_ui::NamedKey::Home));
  EXPECT_EQ(p.reader.reader_scroll(), 0);
  p.wheel(p.reader, {900, 400}, -2);
  // A wheel of -2 lines from the top scrolls to 80, 40 px per line in the reader.
  EXPECT_EQ(p.reader.reader_scroll(), 80);
}

TEST(PaneScroll, ASingleMessageOpensAtItsSubject) {
  // Bodies from 3 to 2000 lines all open unscrolled, with the subject below y 52.
  for (const int lines : {3, 30, 60, 2000}) {
    SCOPED_TRACE(lines);
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    m.from = mail::Contact::make("Solo", "solo@example.test");
    m.subject = "A message on its own";
    for (int i = 1; i <= lines; ++i) m.text_body += "Line " + std::to_string(i) + "\n";
    m.read = true;
    mail::AccountList accounts = state_fixture::accounts_for("me@example.test");
    mail::MailStore store{mail::current_account_config(accounts)};
    store.upsert(m);
    MailState s(std::move(accounts), std::move(store), nullptr);
    s.selected = m.id;
    Panes p(std::move(s));
    const auto scene = p.paint(p.reader);
    EXPECT_EQ(p.reader.reader_scroll(), 0);
    const auto* subject = scene.find_text("A message on its own");
    ASSERT_NE(subject, nullptr);
    EXPECT_GT(subject->text.origin.y, 52) << "below the toolbar, not scrolled under it";
  }
}

// Twenty messages of one conversation, one per minute, the newest selected.
MailState long_conversation_with_its_newest_selected() {
  // The twenty messages carry dates 1000 to 1019. newest ends as the id of the last one built,
  // which is also the newest by date.
  mail::AccountList accounts = state_fixture::accounts_for("me@example.test");
  mail::MailStore store{mail::current_account_config(accounts)};
  base::Uuid newest;
  for (int i = 0; i < 20; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    m.from = mail::Contact::make("Writer " + std::to_string(i), "w@example.test");
    m.subject = i == 0 ? "Topic" : "Re: Topic";
    m.text_body = "Body of message " + std::to_string(i);
    m.date = 1'000 + i;
    m.read = true;
    newest = m.id;
    store.upsert(std::move(m));
  }
  MailState s(std::move(accounts), std::move(store), nullptr);
  s.selected = newest;
  return s;
}

TEST(PaneScroll, OpeningALongConversationStartsAtItsNewestMessage) {
  MailState s = long_conversation_with_its_newest_selected();
  Panes p(std::move(s));
  const auto scene = p.paint(p.reader);
  // A long conversation opens scrolled, at the maximum.
  EXPECT_GT(p.reader.reader_scroll(), 0);
  EXPECT_NE(scene.find_text("Body of message 19"), nullptr);
  const auto* header = scene.find_text("Writer 19");
  ASSERT_NE(header, nullptr);
  // As far down as the content goes: the newest message shows whole, the oldest not at all.
  EXPECT_GT(header->text.origin.y, 52);
  EXPECT_EQ(p.reader.reader_scroll(), p.reader.max_reader_scroll());
  EXPECT_EQ(scene.find_text("Writer 0"), nullptr);
  // Back to the top by the wheel: the title shows again.
  p.wheel(p.reader, {900, 400}, 1000);
  EXPECT_EQ(p.reader.reader_scroll(), 0);
  EXPECT_NE(p.paint(p.reader).find_text("Topic"), nullptr);
}

// A reply that arrives while the user reads further up takes the selection along (see the
// engine events) without moving the reader.
TEST(PaneScroll, AReplyThatTakesTheSelectionAlongKeepsTheReadersPlace) {
  MailState s = long_conversation_with_its_newest_selected();
  Panes p(std::move(s));
  (void)p.paint(p.reader);
  // A wheel of 3 lines upward from the bottom leaves the reader strictly between top and bottom,
  // so a change of place in either direction would show.
  p.wheel(p.reader, {900, 400}, 3);
  const double place = p.reader.reader_scroll();
  ASSERT_GT(place, 0);
  ASSERT_LT(place, p.reader.max_reader_scroll());
  p.write([](MailState& state) {
    mail::MailMessage reply;
    reply.id = base::Uuid::new_v4();
    reply.from = mail::Contact::make("Writer 20", "w@example.test");
    reply.subject = "Re: Topic";
    reply.text_body = "Body of message 20";
    reply.date = 1'020;
    // The reply is dated 1020, after every other message, and the selection moves to it in the
    // same write.
    state.store().upsert(reply);
    state.selected = reply.id;
  });
  (void)p.paint(p.reader);
  EXPECT_EQ(p.reader.reader_scroll(), place);
}

// The newest message of an HTML conversation is shown below the older ones, which do not scroll:
// however long the conversation, the older messages nearest it give way to its header and body.
TEST(PaneScroll, ALongConversationShowsItsNewestHtmlMessage) {
  // Each message has 61 text lines, and only the newest also has an HTML body.
  for (const int count : {2, 9, 60, 300}) {
    SCOPED_TRACE(count);
    mail::AccountList accounts = state_fixture::accounts_for("me@example.test");
    mail::MailStore store{mail::current_account_config(accounts)};
    base::Uuid newest;
    for (int i = 0; i < count; ++i) {
      mail::MailMessage m;
      m.id = base::Uuid::new_v4();
      m.from = mail::Contact::make("Writer " + std::to_string(i), "w@example.test");
      m.subject = i == 0 ? "Topic" : "Re: Topic";
      m.text_body = "Body of message " + std::to_string(i);
      for (int line = 1; line <= 60; ++line) m.text_body += "\nLine " + std::to_string(line);
      if (i == count - 1) m.html_body = "<p>Body of message " + std::to_string(i) + "</p>";
      m.date = 1'000 + i;
      m.read = true;
      newest = m.id;
      store.upsert(std::move(m));
    }
    MailState s(std::move(accounts), std::move(store), nullptr);
    s.selected = newest;
    Panes p(std::move(s));
    const auto scene = p.paint(p.reader);
    const std::string last = std::to_string(count - 1);
    const auto* header = scene.find_text("Writer " + last);
    ASSERT_NE(header, nullptr);
    // The newest header must sit in the reader's upper half, above y 400, however many older
    // messages precede it.
    EXPECT_LT(header->text.origin.y, kReaderRect.y1 / 2);
    EXPECT_NE(scene.find_text("Safe text version · Rich HTML unavailable"), nullptr);
    // The card opens at the body's first line.
    EXPECT_EQ(p.reader.reader_scroll(), 0);
    EXPECT_NE(scene.find_text("Body of message " + last), nullptr);
    // The message it answers still shows above it.
    EXPECT_NE(scene.find_text("Writer " + std::to_string(count - 2)), nullptr);
  }
}

}  // namespace
